-- The rights of the program's users (the group recorded in korvex_roles): reading and writing
-- every table and sequence of the schemas the schema owner keeps, now and, by default privileges,
-- every one made later. The tables that hold rights and the administration's own are only read;
-- administrators may write the rights. Functions are everyone's to run, as PostgreSQL has it.
-- Run as the schema owner, again after every upgrade: only what is missing is granted (a GRANT is
-- DDL, which moves the schema's generation), so that a second run changes nothing.
SET client_encoding = 'UTF8';
SET client_min_messages = notice;
DO $$
DECLARE
    users  name := (SELECT rolname FROM korvex_roles WHERE kind = 'users_group');
    admins name := (SELECT rolname FROM korvex_roles WHERE kind = 'admins_group');
    uoid   oid := to_regrole(quote_ident(users));
    aoid   oid := to_regrole(quote_ident(admins));
    me     oid := to_regrole(quote_ident(current_user));
    own    text[] := ARRAY['korvex_schema', 'korvex_schema_generation', 'korvex_migration',
                           'korvex_roles'];
    rights text[] := ARRAY['mitarbeiter', 'dokutypes_rights', 'gui_rights', 'doksealrights'];
    dml    text[] := ARRAY['SELECT', 'INSERT', 'UPDATE', 'DELETE'];
    stmt   text;
    n      integer := 0;
BEGIN
    FOR stmt IN
        WITH schemas AS (
            SELECT oid, nspname, nspacl FROM pg_namespace
             WHERE nspname = 'public'
                OR (nspowner = me AND nspname NOT LIKE 'pg\_%' AND nspname <> 'information_schema')),
        rels AS (
            SELECT c.relkind, format('%I.%I', s.nspname, c.relname) AS obj,
                   CASE WHEN s.nspname = 'public' AND c.relname = ANY (own || rights)
                        THEN ARRAY['SELECT']
                        WHEN c.relkind = 'S' THEN ARRAY['USAGE', 'SELECT', 'UPDATE']
                        ELSE dml END AS want,
                   ARRAY(SELECT a.privilege_type FROM aclexplode(c.relacl) a
                          WHERE a.grantee = uoid) AS have,
                   s.nspname = 'public' AND c.relname = ANY (rights) AS rightstable,
                   ARRAY(SELECT a.privilege_type FROM aclexplode(c.relacl) a
                          WHERE a.grantee = aoid) AS adminshave
              FROM pg_class c JOIN schemas s ON s.oid = c.relnamespace
             WHERE c.relkind IN ('r', 'p', 'v', 'm', 'f', 'S') AND c.relowner = me),
        defaults AS (
            SELECT s.nspname, k.kind, k.want,
                   ARRAY(SELECT a.privilege_type
                           FROM pg_default_acl d, aclexplode(d.defaclacl) a
                          WHERE d.defaclrole = me AND d.defaclnamespace = s.oid
                            AND d.defaclobjtype = k.objtype AND a.grantee = uoid) AS have
              FROM schemas s,
                   (VALUES ('TABLES', 'r'::"char", dml),
                           ('SEQUENCES', 'S'::"char", ARRAY['USAGE', 'SELECT', 'UPDATE'])) k(kind, objtype, want))
        SELECT format('GRANT USAGE ON SCHEMA %I TO %I', nspname, users) FROM schemas
         WHERE NOT EXISTS (SELECT 1 FROM aclexplode(nspacl) a
                            WHERE a.grantee = uoid AND a.privilege_type = 'USAGE')
        UNION ALL
        SELECT format('GRANT %s ON %s %s TO %I',
                      array_to_string(ARRAY(SELECT unnest(want) EXCEPT SELECT unnest(have)), ', '),
                      CASE WHEN relkind = 'S' THEN 'SEQUENCE' ELSE 'TABLE' END, obj, users)
          FROM rels WHERE NOT want <@ have
        UNION ALL
        -- Writing what users may only read is taken back.
        SELECT format('REVOKE %s ON %s %s FROM %I',
                      array_to_string(ARRAY(SELECT unnest(have)
                                            INTERSECT SELECT unnest(dml || ARRAY['USAGE'])
                                            EXCEPT SELECT unnest(want)), ', '),
                      CASE WHEN relkind = 'S' THEN 'SEQUENCE' ELSE 'TABLE' END, obj, users)
          FROM rels WHERE EXISTS (SELECT unnest(have)
                                  INTERSECT SELECT unnest(dml || ARRAY['USAGE'])
                                  EXCEPT SELECT unnest(want))
        UNION ALL
        SELECT format('GRANT %s ON TABLE %s TO %I',
                      array_to_string(ARRAY(SELECT unnest(dml) EXCEPT SELECT unnest(adminshave)),
                                      ', '), obj, admins)
          FROM rels WHERE rightstable AND NOT dml <@ adminshave
        UNION ALL
        SELECT format('ALTER DEFAULT PRIVILEGES IN SCHEMA %I GRANT %s ON %s TO %I', nspname,
                      array_to_string(want, ', '), kind, users)
          FROM defaults WHERE NOT want <@ have
    LOOP
        EXECUTE stmt;
        n := n + 1;
    END LOOP;
    IF n > 0 THEN
        RAISE NOTICE 'korvex-db: Rechte der Gruppe % gesetzt (% Anweisungen)', users, n;
    END IF;
END
$$;
