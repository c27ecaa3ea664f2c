-- A session's temporary tables come first when a name is looked up, before public and even before
-- pg_catalog, and every user may make them: a temporary korvex_roles, mitarbeiter or pg_roles
-- made the functions below tell another login or an administrator. They now name every table
-- with its schema (functions and operators are never looked up among temporary objects).
SET client_encoding = 'UTF8';

CREATE OR REPLACE FUNCTION korvex_role_login() RETURNS text
LANGUAGE sql STABLE AS $$
    SELECT rolname::text FROM public.korvex_roles WHERE kind = 'login' AND rolname = session_user
$$;

CREATE OR REPLACE FUNCTION korvex_session_login() RETURNS text
LANGUAGE sql STABLE AS $$
    SELECT coalesce(public.korvex_role_login(), nullif(current_setting('korvex.login', true), ''),
                    current_user::text)
$$;

CREATE OR REPLACE FUNCTION korvex_login_is_admin(p_login text) RETURNS boolean
LANGUAGE plpgsql STABLE AS $$
BEGIN
    IF EXISTS (SELECT 1 FROM public.korvex_roles WHERE kind = 'login' AND rolname = p_login) THEN
        RETURN coalesce((SELECT pg_has_role(u.oid, a.oid, 'MEMBER')
                           FROM pg_catalog.pg_roles u, pg_catalog.pg_roles a,
                                public.korvex_roles k
                          WHERE u.rolname = p_login AND k.kind = 'admins_group'
                            AND a.rolname = k.rolname), false);
    END IF;
    RETURN coalesce((SELECT m_admin FROM public.mitarbeiter
                      WHERE lower(m_login) = lower(p_login)), false);
END
$$;

CREATE OR REPLACE FUNCTION korvex_session_is_admin() RETURNS boolean
LANGUAGE sql STABLE AS $$
    SELECT public.korvex_login_is_admin(public.korvex_session_login())
$$;

CREATE OR REPLACE FUNCTION korvex_session_mitnr() RETURNS integer
LANGUAGE plpgsql STABLE AS $$
BEGIN
    RETURN coalesce((SELECT mitnr FROM public.mitarbeiter
                      WHERE lower(m_login) = lower(public.korvex_session_login())), 0);
END
$$;
