-- Stored files are large objects, and a large object belongs to the role that made it: no other
-- may read it. A session that may act for the program's users' group makes its objects as that
-- group, so that every user may read, change and delete them. (Setting the role is no DDL: neither
-- the schema's generation moves nor does the catalogue change, as a GRANT per object would.)
SET client_encoding = 'UTF8';

CREATE FUNCTION korvex_lo_create(p_data bytea DEFAULT NULL) RETURNS oid
LANGUAGE plpgsql AS $$
DECLARE
    grp  name := (SELECT k.rolname FROM korvex_roles k JOIN pg_roles r ON r.rolname = k.rolname
                   WHERE k.kind = 'users_group');
    prev text := current_setting('role');
    may  boolean;
    o    oid;
BEGIN
    IF grp IS NOT NULL AND grp <> current_user THEN
        may := CASE WHEN current_setting('server_version_num')::integer >= 160000
                    THEN pg_has_role(grp, 'SET') ELSE pg_has_role(grp, 'MEMBER') END;
    END IF;
    IF may THEN
        PERFORM set_config('role', grp, true);
    END IF;
    IF p_data IS NULL THEN
        o := lo_create(0);
    ELSE
        o := lo_from_bytea(0, p_data);
    END IF;
    PERFORM set_config('role', prev, true);
    RETURN o;
END
$$;

-- A stored file copied under a new name, 1 MiB at a time, with its recorded hash and size.
CREATE OR REPLACE FUNCTION dms_file_copy(p_from text, p_to text) RETURNS void
LANGUAGE plpgsql AS $$
DECLARE
    src dms_file;
    dst oid;
    off bigint := 0;
BEGIN
    SELECT * INTO src FROM dms_file WHERE name = p_from;
    IF NOT FOUND THEN
        RAISE EXCEPTION 'Datei im Dokumentenspeicher fehlt: %', p_from;
    END IF;
    dst := korvex_lo_create();
    WHILE off < src.size LOOP
        PERFORM lo_put(dst, off, lo_get(src.oid, off, 1048576));
        off := off + 1048576;
    END LOOP;
    INSERT INTO dms_file (name, oid, sha256, size) VALUES (p_to, dst, src.sha256, src.size);
END
$$;
