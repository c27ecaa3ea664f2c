-- The rights of the program's users (the group recorded in korvex_roles): reading and writing
-- every table and sequence of the schemas the schema owner keeps, now and, by default privileges,
-- every one made later. The tables that hold rights and the administration's own are only read;
-- administrators may write the rights. Functions are everyone's to run, as PostgreSQL has it.
-- Run as the schema owner, again after every upgrade.
SET client_encoding = 'UTF8';
SET client_min_messages = notice;
DO $$
DECLARE
    users  name := (SELECT rolname FROM korvex_roles WHERE kind = 'users_group');
    admins name := (SELECT rolname FROM korvex_roles WHERE kind = 'admins_group');
    s      name;
    t      regclass;
    n      integer := 0;
BEGIN
    FOR s IN SELECT nspname FROM pg_namespace
              WHERE nspname = 'public'
                 OR (nspowner = to_regrole(quote_ident(current_user))
                     AND nspname NOT LIKE 'pg\_%' AND nspname <> 'information_schema')
              ORDER BY nspname
    LOOP
        EXECUTE format('GRANT USAGE ON SCHEMA %I TO %I', s, users);
        EXECUTE format('GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA %I TO %I',
                       s, users);
        EXECUTE format('GRANT USAGE, SELECT, UPDATE ON ALL SEQUENCES IN SCHEMA %I TO %I', s, users);
        EXECUTE format('ALTER DEFAULT PRIVILEGES IN SCHEMA %I '
                       'GRANT SELECT, INSERT, UPDATE, DELETE ON TABLES TO %I', s, users);
        EXECUTE format('ALTER DEFAULT PRIVILEGES IN SCHEMA %I '
                       'GRANT USAGE, SELECT, UPDATE ON SEQUENCES TO %I', s, users);
        n := n + 1;
    END LOOP;
    -- Who is who, and who may do what: users read it, the administration command keeps it.
    FOR t IN SELECT to_regclass(x) FROM unnest(ARRAY['korvex_schema', 'korvex_migration',
                                                     'korvex_roles']) x
    LOOP
        IF t IS NOT NULL THEN
            EXECUTE format('REVOKE INSERT, UPDATE, DELETE ON %s FROM %I', t, users);
        END IF;
    END LOOP;
    FOR t IN SELECT to_regclass(x) FROM unnest(ARRAY['mitarbeiter', 'dokutypes_rights',
                                                     'gui_rights', 'doksealrights']) x
    LOOP
        IF t IS NOT NULL THEN
            EXECUTE format('REVOKE INSERT, UPDATE, DELETE ON %s FROM %I', t, users);
            EXECUTE format('GRANT SELECT, INSERT, UPDATE, DELETE ON %s TO %I', t, admins);
        END IF;
    END LOOP;
    RAISE NOTICE 'korvex-db: Rechte der Gruppe % gesetzt (Tabellen und Sequenzen in % Schemas)',
        users, n;
END
$$;
