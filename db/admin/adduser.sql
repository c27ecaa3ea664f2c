-- A user of the program (psql variables login, admin, shared): a login role of that name, member
-- of the users' group and, with admin, of the administrators' group (without it, no longer). A role
-- of a user's own is recorded in korvex_roles: its sessions are that login, whatever a client
-- announces, and the user gets a row in mitarbeiter. A shared role (shared) is a member of the
-- group only: its sessions announce their login, which the server then believes.
SET client_encoding = 'UTF8';
SET client_min_messages = notice;
SELECT set_config('korvex_admin.login', :'login', false) AS login,
       set_config('korvex_admin.admin', :'admin', false) AS admin,
       set_config('korvex_admin.shared', :'shared', false) AS shared \gset
DO $$
DECLARE
    login  name := current_setting('korvex_admin.login');
    admin  boolean := current_setting('korvex_admin.admin')::boolean;
    shared boolean := current_setting('korvex_admin.shared')::boolean;
    users  name := (SELECT rolname FROM korvex_roles WHERE kind = 'users_group');
    admins name := (SELECT rolname FROM korvex_roles WHERE kind = 'admins_group');
    r      pg_roles;
BEGIN
    IF users IS NULL OR admins IS NULL THEN
        RAISE EXCEPTION 'Die Datenbank hat keine Gruppenrollen (zuerst korvex-db upgrade)';
    END IF;
    IF login IN (users, admins)
       OR login = (SELECT pg_get_userbyid(relowner) FROM pg_class
                    WHERE oid = 'public.korvex_migration'::regclass) THEN
        RAISE EXCEPTION 'Die Rolle % gehört der Verwaltung der Datenbank: kein Benutzer', login;
    END IF;
    SELECT * INTO r FROM pg_roles WHERE rolname = login;
    IF FOUND AND r.rolsuper THEN
        RAISE EXCEPTION 'Die Rolle % ist Superuser: sie dürfte jede Rolle annehmen, kein Benutzer',
            login;
    END IF;
    IF NOT FOUND THEN
        EXECUTE format('CREATE ROLE %I LOGIN', login);
        RAISE NOTICE 'korvex-db: Anmelderolle % angelegt', login;
    ELSIF NOT r.rolcanlogin THEN
        EXECUTE format('ALTER ROLE %I LOGIN', login);
        RAISE NOTICE 'korvex-db: die Rolle % darf sich jetzt anmelden', login;
    END IF;
    IF NOT EXISTS (SELECT 1 FROM pg_auth_members WHERE roleid = to_regrole(quote_ident(users))
                                                    AND member = to_regrole(quote_ident(login))) THEN
        EXECUTE format('GRANT %I TO %I', users, login);
        RAISE NOTICE 'korvex-db: % ist Mitglied von %', login, users;
    END IF;
    IF admin <> EXISTS (SELECT 1 FROM pg_auth_members
                         WHERE roleid = to_regrole(quote_ident(admins))
                           AND member = to_regrole(quote_ident(login))) THEN
        IF admin THEN
            EXECUTE format('GRANT %I TO %I', admins, login);
            RAISE NOTICE 'korvex-db: % ist Mitglied von % (Administrator)', login, admins;
        ELSE
            EXECUTE format('REVOKE %I FROM %I', admins, login);
            RAISE NOTICE 'korvex-db: % ist nicht mehr Mitglied von % (kein Administrator)',
                login, admins;
        END IF;
    END IF;
    IF shared THEN
        DELETE FROM korvex_roles WHERE rolname = login AND kind = 'login';
        RAISE NOTICE 'korvex-db: % ist eine gemeinsame Rolle: ihre Sitzungen melden ihren Login '
                     'selbst an', login;
        RETURN;
    END IF;
    INSERT INTO korvex_roles (rolname, kind) VALUES (login, 'login') ON CONFLICT DO NOTHING;
    UPDATE mitarbeiter SET m_admin = admin WHERE lower(m_login) = lower(login);
    IF NOT FOUND THEN
        INSERT INTO mitarbeiter (mitnr, m_login, m_name, m_admin)
        SELECT coalesce(max(mitnr), 0) + 1, login, login, admin FROM mitarbeiter;
        RAISE NOTICE 'korvex-db: Mitarbeiter % angelegt', login;
    END IF;
    RAISE NOTICE 'korvex-db: % meldet sich mit der eigenen Rolle an (Login %)', login, login;
END
$$;
