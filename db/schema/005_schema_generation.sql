-- The schema's generation: raised by every DDL command (db/functions/005_schema_generation.sql),
-- in the command's own transaction, so that it changes exactly when the catalogue does. Clients
-- that keep statements prepared compare it to learn that a statement may now mean something else.
SET client_encoding = 'UTF8';
CREATE TABLE korvex_schema (
    generation  bigint NOT NULL
);
INSERT INTO korvex_schema VALUES (1);
-- One row, forever.
CREATE UNIQUE INDEX korvex_schema_one ON korvex_schema ((true));
GRANT SELECT ON korvex_schema TO PUBLIC;
