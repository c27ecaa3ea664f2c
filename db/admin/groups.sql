-- The program's two group roles (psql variables users and admins): its users, holding exactly the
-- rights the program needs (rights.sql), and its administrators, who are users as well. Roles
-- belong to the whole server, so the names carry the database's; a role of that name that may log
-- in is refused as a group. The owner of the schema (work) is a member of the users' group: a
-- stored document belongs to the group, so the owner reads it for a backup, and a document it
-- stores itself is the group's too. Run as the connecting role, which needs CREATEROLE; a
-- membership it may not grant is left to the superuser step.
SET client_encoding = 'UTF8';
SET client_min_messages = notice;
SELECT set_config('korvex_admin.users', :'users', false) AS users,
       set_config('korvex_admin.admins', :'admins', false) AS admins,
       set_config('korvex_admin.work', :'work', false) AS work \gset
DO $$
DECLARE
    users  name := current_setting('korvex_admin.users');
    admins name := current_setting('korvex_admin.admins');
    work   name := current_setting('korvex_admin.work');
    g      name;
BEGIN
    FOREACH g IN ARRAY ARRAY[users, admins] LOOP
        IF EXISTS (SELECT 1 FROM pg_roles WHERE rolname = g AND (rolcanlogin OR rolsuper)) THEN
            RAISE EXCEPTION 'Die Rolle % gibt es schon, und sie kann sich anmelden: als Gruppe '
                            'ungeeignet', g;
        END IF;
        IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = g) THEN
            EXECUTE format('CREATE ROLE %I NOLOGIN', g);
            RAISE NOTICE 'korvex-db: Gruppenrolle % angelegt', g;
        END IF;
    END LOOP;
    IF NOT EXISTS (SELECT 1 FROM pg_auth_members
                    WHERE roleid = to_regrole(quote_ident(users))
                      AND member = to_regrole(quote_ident(admins))) THEN
        EXECUTE format('GRANT %I TO %I', users, admins);
    END IF;
    IF NOT pg_has_role(work, users, 'MEMBER') THEN
        BEGIN
            EXECUTE format('GRANT %I TO %I', users, work);
            RAISE NOTICE 'korvex-db: % ist Mitglied von % (liest und sichert die gespeicherten '
                         'Dokumente)', work, users;
        EXCEPTION WHEN insufficient_privilege THEN
            NULL;
        END;
    END IF;
END
$$;
INSERT INTO korvex_roles (rolname, kind)
VALUES (:'users', 'users_group'), (:'admins', 'admins_group')
ON CONFLICT DO NOTHING;
