-- A free note per contact person, shown as the preview text under each contact in the grid.
SET client_encoding = 'UTF8';
ALTER TABLE ansprechpartner ADD COLUMN IF NOT EXISTS notiz text;
