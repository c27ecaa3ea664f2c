-- The schema's generation counts on a sequence instead of a row: the update of the one row made
-- every DDL wait for any other open transaction that had run DDL, and two sessions with temporary
-- tables could deadlock through it. No transaction ever waits for a sequence.
--
-- DDL on temporary objects concerns its own session only: it leaves the generation that other
-- sessions read alone and moves a session value instead (korvex.schema_temp, the DDL's
-- transaction number), so that the session's own statements still follow its temporary tables.
-- A DROP counts whatever it removes: at the end of the command the trigger cannot see what went.
--
-- A sequence moves before the DDL's transaction commits. So that a statement prepared meanwhile
-- against the catalogue as it was is not taken for current, counted DDL holds a shared advisory
-- lock (19288, 1) until its transaction ends, and a generation read while another session holds
-- it is unsettled (-1): a statement prepared at it is prepared again at its next run.
--
-- Runs as the database's owner: it replaces the two functions and drops the table, which the
-- owner made with the base files; the event trigger (a superuser's) calls the function it names.

CREATE SEQUENCE korvex_schema_generation;
GRANT SELECT ON SEQUENCE korvex_schema_generation TO PUBLIC;

CREATE OR REPLACE FUNCTION korvex_schema_changed() RETURNS event_trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
BEGIN
    IF EXISTS (SELECT 1 FROM pg_event_trigger_ddl_commands())
       AND NOT EXISTS (SELECT 1 FROM pg_event_trigger_ddl_commands()
                        WHERE schema_name IS DISTINCT FROM 'pg_temp') THEN
        -- A transaction's number is never given twice: no earlier session value comes back.
        PERFORM set_config('korvex.schema_temp', (txid_current() % 4294967296)::text, false);
        RETURN;
    END IF;
    PERFORM pg_advisory_xact_lock_shared(19288, 1);
    PERFORM nextval('korvex_schema_generation');
EXCEPTION WHEN undefined_table THEN
    NULL; -- without the sequence (dropped) DDL goes on
END
$$;

-- The generation now (known null), or KXS01 with the generation now as its detail when it is no
-- longer known. KXS02 when DDL is not counted (the event trigger missing or disabled): then no
-- generation tells a change. Run behind a kept statement in the statement's own transaction: a
-- failure rolls back what the statement did, and the statement's locks keep its tables' DDL from
-- slipping in between.
CREATE OR REPLACE FUNCTION korvex_schema_check(known bigint) RETURNS bigint
LANGUAGE plpgsql STABLE AS $$
DECLARE
    now bigint;
BEGIN
    IF NOT EXISTS (SELECT 1 FROM pg_event_trigger
                    WHERE evtfoid = 'korvex_schema_changed'::regproc
                      AND evtevent = 'ddl_command_end' AND evtenabled IN ('O', 'A')
                      AND evttags IS NULL) THEN
        RAISE EXCEPTION USING ERRCODE = 'KXS02', MESSAGE = 'schema changes are not counted';
    END IF;
    -- The counted generation above, the session's own temporary DDL below 32 bits.
    SELECT last_value INTO now FROM korvex_schema_generation;
    now := now * 4294967296 +
           coalesce(nullif(current_setting('korvex.schema_temp', true), ''), '0')::bigint;
    IF known IS NULL THEN
        -- Read after the generation: a DDL counted in it and still open holds the lock now.
        IF EXISTS (SELECT 1 FROM pg_locks
                    WHERE locktype = 'advisory' AND classid = 19288 AND objid = 1
                      AND objsubid = 2 AND granted
                      AND database = (SELECT oid FROM pg_database
                                       WHERE datname = current_database())
                      AND pid IS DISTINCT FROM pg_backend_pid()) THEN
            RETURN -1;
        END IF;
        RETURN now;
    END IF;
    IF known IS DISTINCT FROM now THEN
        RAISE EXCEPTION USING ERRCODE = 'KXS01', MESSAGE = 'schema changed',
            DETAIL = now::text;
    END IF;
    RETURN now;
END
$$;

DROP TABLE korvex_schema;
