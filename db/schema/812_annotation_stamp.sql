-- Each write of a page's annotation data gets a stamp of its own, so that a viewer saving the page
-- can tell whether another viewer wrote it since it was read. Stamps are never reused: a slot that
-- is emptied and written again has a new one. A copy (a new revision) keeps the stamp it copies.
SET client_encoding = 'UTF8';
CREATE SEQUENCE dms_annotation_stamp;
ALTER TABLE dms_annotation ADD COLUMN stamp bigint NOT NULL DEFAULT nextval('dms_annotation_stamp');
