-- With pg_partman keeping the months of the partitioned layout (see
-- docs/scale.md): drops the months of evt that its retention detached into
-- the schema evt_retired, each in a transaction of its own that also takes
-- the month's events off the counter of sql/evt_count_postgresql.sql. A
-- detached month leaves evt without any trigger firing, so the counter
-- would otherwise go on counting its events.
--
-- Needs, once, as the owner of evt:
--   CREATE SCHEMA evt_retired;
--   UPDATE partman.part_config SET retention_keep_table = true,
--          retention_schema = 'evt_retired' WHERE parent_table = 'public.evt';
-- Run after each maintenance, as the owner of evt (not inside BEGIN):
--   psql -d evt -c 'CALL partman.run_maintenance_proc()' -f sql/retired_months_postgresql.sql
CREATE OR REPLACE PROCEDURE evt_drop_retired_months()
LANGUAGE plpgsql AS $$
DECLARE
    month regclass;
    name text;
    events bigint;
BEGIN
    FOR month IN SELECT c.oid::regclass FROM pg_catalog.pg_class c
                   JOIN pg_catalog.pg_namespace s ON s.oid = c.relnamespace
                  WHERE s.nspname = 'evt_retired' AND c.relkind = 'r' ORDER BY c.relname LOOP
        name := month::text;
        EXECUTE format('SELECT count(*) FROM %s', month) INTO events;
        IF to_regclass('evt_count') IS NOT NULL THEN
            UPDATE evt_count SET n = n - events;
        END IF;
        EXECUTE format('DROP TABLE %s', month);
        RAISE NOTICE 'dropped %, % events', name, events;
        COMMIT;
    END LOOP;
END $$;

CALL evt_drop_retired_months();
