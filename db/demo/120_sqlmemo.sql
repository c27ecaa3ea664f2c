-- The demo's own tables join the catalogue.
SET client_encoding = 'UTF8';
SELECT tablefieldinfo__refresh();
