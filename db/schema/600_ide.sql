-- What the IDE's data module reads besides the system tables: field aliases. (Its fallback login
-- is a setting of the IDE: the schema makes no role.)

-- Display names of table fields; a text number translates the alias.
SET client_encoding = 'UTF8';
CREATE TABLE fieldalias (
    fa_id        serial PRIMARY KEY,
    fa_table     text NOT NULL,
    fa_field     text NOT NULL,
    fa_alias     text,
    fa_textno    integer,
    UNIQUE (fa_table, fa_field)
);

