-- Administrator rights and another user's lock, decided by the server: what a client passes as its
-- administrator flag or user number counts only for a shared role's session.
SET client_encoding = 'UTF8';

CREATE OR REPLACE FUNCTION dokutypes_right(p_doktype text, p_action integer, p_mitnr integer)
RETURNS boolean
LANGUAGE plpgsql STABLE AS $$
BEGIN
    RETURN coalesce(p_doktype, '') = ''
        OR coalesce((SELECT korvex_login_is_admin(m_login) FROM mitarbeiter
                      WHERE mitnr = p_mitnr), false)
        OR coalesce((SELECT dtr_allowed FROM dokutypes_rights
                      WHERE dtr_dt_id = p_doktype AND dtr_action = p_action
                        AND dtr_mitnr IN (0, p_mitnr)
                      ORDER BY dtr_mitnr DESC LIMIT 1), true);
END
$$;

CREATE OR REPLACE FUNCTION picndoku_adding_check(p_table text, p_dbrid text, p_doktype text,
                                                 p_admin boolean, p_mitnr integer)
RETURNS dms_adding_check
LANGUAGE plpgsql STABLE AS $$
DECLARE
    own boolean := korvex_role_login() IS NOT NULL;
    admin boolean := CASE WHEN own THEN korvex_session_is_admin() ELSE p_admin END;
    mitnr integer := CASE WHEN own THEN korvex_session_mitnr() ELSE p_mitnr END;
BEGIN
    RETURN ROW(picndoku_record_lock_info(p_table, p_dbrid, p_doktype),
               admin OR coalesce(p_doktype, '') = '' OR dokutypes_right(p_doktype, 2, mitnr),
               (picndoku_adding_forbidden(p_doktype, false)).result)::dms_adding_check;
END
$$;

CREATE OR REPLACE PROCEDURE picndoku__lock_or_checkout__remove(p_username text, p_pdid integer,
                                                              p_days integer,
                                                              p_incldelayeduploads boolean)
LANGUAGE plpgsql AS $$
DECLARE
    me       text := korvex_session_login();
    is_admin boolean := korvex_session_is_admin();
    revs     integer[];
    foreign_lock text;
BEGIN
    SELECT array_agg(l.pdr_revision_id), min(l.pdr_lock_user)
               FILTER (WHERE lower(l.pdr_lock_user) <> lower(me))
      INTO revs, foreign_lock
      FROM (SELECT r.pdr_revision_id, r.pdr_lock_user
              FROM picndoku_revision r
             WHERE r.pdr_lock_user IS NOT NULL
               AND (p_username IS NULL OR lower(r.pdr_lock_user) = lower(p_username))
               AND (coalesce(p_days, 0) <= 0
                    OR r.pdr_lock_time < localtimestamp - make_interval(days => p_days))
               AND (p_pdid IS NULL OR r.pdr_revision_id =
                        (SELECT pd_revision_id FROM picndoku WHERE pd_id = p_pdid))
               FOR UPDATE OF r) l;
    IF revs IS NULL THEN
        RETURN;
    END IF;
    IF foreign_lock IS NOT NULL AND NOT is_admin THEN
        RAISE EXCEPTION 'Keine Berechtigung, die Sperre von % aufzuheben', foreign_lock
            USING ERRCODE = '42501';
    END IF;

    IF p_incldelayeduploads THEN
        DELETE FROM picndoku d WHERE d.pd_revision_id = ANY (revs) AND d.pd_delayed_upload;
        DELETE FROM picndoku_revision r
         WHERE r.pdr_revision_id = ANY (revs)
           AND NOT EXISTS (SELECT 1 FROM picndoku d WHERE d.pd_revision_id = r.pdr_revision_id);
    END IF;

    UPDATE picndoku_revision r
       SET pdr_lock_user = NULL, pdr_lock_time = NULL, pdr_lock_host = NULL,
           pdr_checkout_path = NULL, pdr_checkout_filetime = NULL
     WHERE r.pdr_revision_id = ANY (revs)
       AND NOT EXISTS (SELECT 1 FROM picndoku d
                        WHERE d.pd_revision_id = r.pdr_revision_id AND d.pd_delayed_upload);
END
$$;

-- A session with a role of its own takes and changes only free locks and its own; an
-- administrator may release another's. (A shared session is believed, as its login is.)
CREATE FUNCTION picndoku_revision_lock_guard() RETURNS trigger
LANGUAGE plpgsql AS $$
DECLARE
    me text := korvex_role_login();
BEGIN
    IF me IS NULL THEN
        RETURN NEW;
    END IF;
    IF TG_OP = 'UPDATE' AND OLD.pdr_lock_user IS NOT NULL
       AND lower(OLD.pdr_lock_user) <> lower(me) AND NOT korvex_session_is_admin() THEN
        RAISE EXCEPTION 'Keine Berechtigung, die Sperre von % aufzuheben', OLD.pdr_lock_user
            USING ERRCODE = '42501';
    END IF;
    IF NEW.pdr_lock_user IS NOT NULL AND lower(NEW.pdr_lock_user) <> lower(me)
       AND (TG_OP = 'INSERT' OR NEW.pdr_lock_user IS DISTINCT FROM OLD.pdr_lock_user) THEN
        RAISE EXCEPTION 'Keine Berechtigung, ein Dokument für % zu sperren', NEW.pdr_lock_user
            USING ERRCODE = '42501';
    END IF;
    RETURN NEW;
END
$$;
CREATE TRIGGER picndoku_revision_lock_guard
    BEFORE INSERT OR UPDATE OF pdr_lock_user, pdr_lock_time, pdr_lock_host, pdr_checkout_path,
                               pdr_checkout_filetime
    ON picndoku_revision FOR EACH ROW EXECUTE FUNCTION picndoku_revision_lock_guard();
