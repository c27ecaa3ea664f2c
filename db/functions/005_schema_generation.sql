-- Raises the schema's generation after every DDL command. It runs as its owner, so that any role's
-- DDL counts; without its table (dropped) DDL goes on.
SET client_encoding = 'UTF8';
CREATE FUNCTION korvex_schema_changed() RETURNS event_trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
BEGIN
    UPDATE korvex_schema SET generation = generation + 1;
EXCEPTION WHEN undefined_table THEN
    NULL;
END
$$;
-- The event trigger that calls it needs a superuser: the administration command creates it in its
-- superuser step (db/admin/superuser.sql), over this function, which stays the schema owner's.

-- The generation now (known null), or KXS01 with the generation now as its detail when it is no
-- longer known. Run behind a kept statement in the statement's own transaction: a failure rolls
-- back what the statement did, and the statement's locks keep its tables' DDL from slipping in
-- between.
CREATE FUNCTION korvex_schema_check(known bigint) RETURNS bigint
LANGUAGE plpgsql STABLE AS $$
DECLARE
    now bigint;
BEGIN
    SELECT generation INTO now FROM korvex_schema;
    IF known IS NOT NULL AND known IS DISTINCT FROM now THEN
        RAISE EXCEPTION USING ERRCODE = 'KXS01', MESSAGE = 'schema changed',
            DETAIL = coalesce(now::text, '');
    END IF;
    RETURN now;
END
$$;
