-- What only a superuser may do: the event trigger that counts the schema's generation (over the
-- function the schema owner owns, so that the owner's migrations may replace its body), the schema
-- owner's membership in the users' group where the owner may not grant it itself, and taking back
-- what the schema of earlier versions granted beyond its database: the role root could read and
-- write every database of the server.
SET client_encoding = 'UTF8';
SET client_min_messages = notice;
DO $$
DECLARE
    -- The base is known by the migrations' record, before the first upgrade by the base's own table.
    owner oid := (SELECT relowner FROM pg_class
                   WHERE oid = coalesce(to_regclass('public.korvex_migration'),
                                        to_regclass('public.korvex_schema')));
    fn    regprocedure := to_regprocedure('public.korvex_schema_changed()');
    users oid;
    trg   pg_event_trigger;
    taken text;
BEGIN
    IF owner IS NULL OR fn IS NULL THEN
        RAISE EXCEPTION 'Die Datenbank ist nicht eingerichtet (zuerst korvex-db init)';
    END IF;
    IF (SELECT proowner FROM pg_proc WHERE oid = fn) <> owner THEN
        EXECUTE format('ALTER FUNCTION %s OWNER TO %I', fn, pg_get_userbyid(owner));
        RAISE NOTICE 'korvex-db: Funktion korvex_schema_changed gehört jetzt %',
            pg_get_userbyid(owner);
    END IF;
    SELECT * INTO trg FROM pg_event_trigger WHERE evtname = 'korvex_schema_changed';
    IF FOUND AND trg.evtfoid <> fn THEN
        DROP EVENT TRIGGER korvex_schema_changed;
        FOUND := false;
    END IF;
    IF NOT FOUND THEN
        CREATE EVENT TRIGGER korvex_schema_changed ON ddl_command_end
            EXECUTE FUNCTION public.korvex_schema_changed();
        RAISE NOTICE 'korvex-db: Ereignis-Trigger korvex_schema_changed angelegt';
    ELSIF trg.evtenabled = 'D' THEN
        ALTER EVENT TRIGGER korvex_schema_changed ENABLE;
        RAISE NOTICE 'korvex-db: Ereignis-Trigger korvex_schema_changed eingeschaltet';
    END IF;
    IF to_regclass('public.korvex_roles') IS NOT NULL THEN
        users := to_regrole(quote_ident((SELECT rolname FROM public.korvex_roles
                                          WHERE kind = 'users_group')));
        IF users IS NOT NULL AND NOT pg_has_role(owner, users, 'MEMBER') THEN
            EXECUTE format('GRANT %I TO %I', pg_get_userbyid(users), pg_get_userbyid(owner));
            RAISE NOTICE 'korvex-db: % ist Mitglied von % (liest und sichert die gespeicherten '
                         'Dokumente)', pg_get_userbyid(owner), pg_get_userbyid(users);
        END IF;
    END IF;
    SELECT string_agg(g.rolname, ', ' ORDER BY g.rolname) INTO taken
      FROM pg_auth_members m JOIN pg_roles g ON g.oid = m.roleid
     WHERE m.member = to_regrole('root')
       AND g.rolname IN ('pg_read_all_data', 'pg_write_all_data');
    IF taken IS NOT NULL THEN
        REVOKE pg_read_all_data, pg_write_all_data FROM root;
        RAISE NOTICE 'korvex-db: der Rolle root % entzogen (Lesen und Schreiben aller Datenbanken '
                     'des Servers)', taken;
    END IF;
END
$$;
