-- A row counter for evt, kept by triggers, for large PostgreSQL databases.
--
-- The viewer's change check counts the events every few seconds. An exact
-- count(*) over a million rows is a scan of the table (tens of
-- milliseconds, more as it grows); with this table present the viewer reads
-- the one row here instead. Inserts and deletes of all writers then update
-- this row, which serialises their commits on it: fine for an event log,
-- not for a table written by many sessions at high rates.
--
-- Run once, as the owner of evt:  psql -d evt -f sql/evt_count_postgresql.sql
-- To go back to counting:         DROP TABLE evt_count CASCADE;

BEGIN;
LOCK TABLE evt IN SHARE ROW EXCLUSIVE MODE;

CREATE TABLE IF NOT EXISTS evt_count (n bigint NOT NULL);
DELETE FROM evt_count;
INSERT INTO evt_count SELECT count(*) FROM evt;

CREATE OR REPLACE FUNCTION evt_count_inserted() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    UPDATE evt_count SET n = n + (SELECT count(*) FROM inserted_rows);
    RETURN NULL;
END $$;

CREATE OR REPLACE FUNCTION evt_count_deleted() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    UPDATE evt_count SET n = n - (SELECT count(*) FROM deleted_rows);
    RETURN NULL;
END $$;

CREATE OR REPLACE FUNCTION evt_count_truncated() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    UPDATE evt_count SET n = 0;
    RETURN NULL;
END $$;

DROP TRIGGER IF EXISTS evt_count_insert ON evt;
DROP TRIGGER IF EXISTS evt_count_delete ON evt;
DROP TRIGGER IF EXISTS evt_count_truncate ON evt;
CREATE TRIGGER evt_count_insert AFTER INSERT ON evt REFERENCING NEW TABLE AS inserted_rows
    FOR EACH STATEMENT EXECUTE FUNCTION evt_count_inserted();
CREATE TRIGGER evt_count_delete AFTER DELETE ON evt REFERENCING OLD TABLE AS deleted_rows
    FOR EACH STATEMENT EXECUTE FUNCTION evt_count_deleted();
CREATE TRIGGER evt_count_truncate AFTER TRUNCATE ON evt
    FOR EACH STATEMENT EXECUTE FUNCTION evt_count_truncated();

COMMIT;
