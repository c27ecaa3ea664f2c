-- Who a session is. A user with a login role of their own (made by korvex-db adduser) is that login,
-- whatever the client announces; administrator rights come from membership in the administrators'
-- group role. A session of a shared role is the login it announces (set_config 'korvex.login'),
-- with the rights of that login's user row: a shared role is for a network whose clients are
-- trusted.
SET client_encoding = 'UTF8';

-- The roles the administration command keeps for this database: the users' group, the
-- administrators' group, and every user's own login role.
CREATE TABLE korvex_roles (
    rolname name PRIMARY KEY,
    kind    text NOT NULL CHECK (kind IN ('users_group', 'admins_group', 'login'))
);
CREATE UNIQUE INDEX korvex_roles_one_group ON korvex_roles (kind) WHERE kind <> 'login';
GRANT SELECT ON korvex_roles TO PUBLIC;

-- The login of a session whose role is a user's own; null for a shared role.
CREATE FUNCTION korvex_role_login() RETURNS text
LANGUAGE sql STABLE AS $$
    SELECT rolname::text FROM korvex_roles WHERE kind = 'login' AND rolname = session_user
$$;

CREATE OR REPLACE FUNCTION korvex_session_login() RETURNS text
LANGUAGE sql STABLE AS $$
    SELECT coalesce(korvex_role_login(), nullif(current_setting('korvex.login', true), ''),
                    current_user::text)
$$;

-- Whether a login has administrator rights: a login with a role of its own by membership in the
-- administrators' group, any other by its user row.
CREATE FUNCTION korvex_login_is_admin(p_login text) RETURNS boolean
LANGUAGE plpgsql STABLE AS $$
BEGIN
    IF EXISTS (SELECT 1 FROM korvex_roles WHERE kind = 'login' AND rolname = p_login) THEN
        RETURN coalesce((SELECT pg_has_role(u.oid, a.oid, 'MEMBER')
                           FROM pg_roles u, pg_roles a, korvex_roles k
                          WHERE u.rolname = p_login AND k.kind = 'admins_group'
                            AND a.rolname = k.rolname), false);
    END IF;
    RETURN coalesce((SELECT m_admin FROM mitarbeiter WHERE lower(m_login) = lower(p_login)), false);
END
$$;

CREATE FUNCTION korvex_session_is_admin() RETURNS boolean
LANGUAGE sql STABLE AS $$
    SELECT korvex_login_is_admin(korvex_session_login())
$$;

-- The stamps of a session with a role of its own are always the server's: only a shared session
-- that announced nothing (a script run with psql) keeps the insert stamps it gives itself.
CREATE OR REPLACE FUNCTION korvex_audit_stamps() RETURNS trigger
LANGUAGE plpgsql AS $$
DECLARE
    announced boolean := korvex_role_login() IS NOT NULL
                         OR coalesce(current_setting('korvex.login', true), '') <> '';
BEGIN
    IF TG_OP = 'INSERT' THEN
        IF announced OR NEW.insert_date IS NULL THEN
            NEW.insert_date := now();
        END IF;
        IF announced OR NEW.insert_by IS NULL THEN
            NEW.insert_by := korvex_session_login();
        END IF;
        NEW.modified_date := NULL;
        NEW.modified_by := NULL;
    ELSE
        NEW.insert_date := OLD.insert_date;
        NEW.insert_by := OLD.insert_by;
        NEW.modified_date := now();
        NEW.modified_by := korvex_session_login();
    END IF;
    RETURN NEW;
END
$$;

CREATE OR REPLACE FUNCTION curr_lang() RETURNS integer
LANGUAGE sql STABLE AS $$
    SELECT coalesce((SELECT m_sprache FROM mitarbeiter
                      WHERE lower(m_login) = lower(korvex_session_login())), 0)
$$;

ALTER TABLE dms_file ALTER COLUMN created_by SET DEFAULT korvex_session_login();
ALTER TABLE dms_annotation ALTER COLUMN changed_by SET DEFAULT korvex_session_login();
