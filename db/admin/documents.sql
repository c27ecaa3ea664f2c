-- Stored documents (large objects) to the program's users: an object belongs to the role that made
-- it, and no other may read it. An object of a role that may act for the users' group (or of a
-- superuser) goes over to the group, so that every user may read, change and delete it; any other
-- is granted reading and writing. Only what the running role may change is touched: the rest is
-- counted, for the superuser step.
SET client_encoding = 'UTF8';
SET client_min_messages = notice;
DO $$
DECLARE
    grp    name := (SELECT rolname FROM korvex_roles WHERE kind = 'users_group');
    grpoid oid := to_regrole(quote_ident(grp));
    actor  boolean := pg_has_role(grpoid, 'MEMBER');
    o      record;
    moved  integer := 0;
    shared integer := 0;
    rest   integer := 0;
BEGIN
    IF grpoid IS NULL THEN
        RETURN;
    END IF;
    FOR o IN SELECT m.oid, m.lomowner FROM pg_largeobject_metadata m
              WHERE m.lomowner <> grpoid
                AND NOT EXISTS (SELECT 1 FROM aclexplode(m.lomacl) a
                                 WHERE a.grantee = grpoid AND a.privilege_type = 'UPDATE')
              ORDER BY m.oid
    LOOP
        IF NOT pg_has_role(o.lomowner, 'USAGE') THEN
            rest := rest + 1;
        ELSIF actor AND pg_has_role(o.lomowner, grpoid, 'MEMBER') THEN
            EXECUTE format('ALTER LARGE OBJECT %s OWNER TO %I', o.oid, grp);
            moved := moved + 1;
        ELSE
            EXECUTE format('GRANT SELECT, UPDATE ON LARGE OBJECT %s TO %I', o.oid, grp);
            shared := shared + 1;
        END IF;
    END LOOP;
    IF moved > 0 THEN
        RAISE NOTICE 'korvex-db: % gespeicherte Dateien der Gruppe % übergeben', moved, grp;
    END IF;
    IF shared > 0 THEN
        RAISE NOTICE 'korvex-db: % gespeicherte Dateien anderer Rollen der Gruppe % zum Lesen und '
                     'Schreiben freigegeben', shared, grp;
    END IF;
    IF rest > 0 THEN
        RAISE NOTICE 'korvex-db: % gespeicherte Dateien gehören anderen Rollen: der Schritt des '
                     'Superusers gibt sie frei', rest;
    END IF;
END
$$;
