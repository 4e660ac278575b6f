-- The tables of the ODBC log store for large PostgreSQL databases: evt and
-- evt_nvp partitioned by month of the event's date, for tens of millions of
-- events. The viewer's statements are the same as on the plain layout of
-- sql/schema.sql; a date range reads only the months it covers.
--
-- Differences from the plain layout that writers must know:
--   * evt's key is (ID, evtDate): PostgreSQL keeps a key unique only with
--     the partition column in it. Give each event an ID of its own, as the
--     plain layout requires.
--   * evt_nvp has a column evtDate, the date of the pair's event, which
--     places the pair in the same month as its event. Writers set it (the
--     event's evtDate); a pair whose evtDate is not its event's is refused.
--     The viewer never reads it.
--
-- Run once on an empty database, as the owner of the tables:
--   psql -v ON_ERROR_STOP=1 -d evt -f sql/partitioned_postgresql.sql
-- then create the months (sql/partitions_postgresql.sql), and optionally
-- sql/evt_count_postgresql.sql and sql/search_indexes_postgresql.sql, which
-- work on this layout unchanged.

CREATE TABLE evt (
    ID             VARCHAR(64)  NOT NULL,
    evtDate        TIMESTAMP    NOT NULL,
    evtID          VARCHAR(40),
    evtType        INTEGER,
    evtCategory    VARCHAR(80),
    evtDesc        VARCHAR(400),
    evtSeverity    INTEGER,
    evtSubj        VARCHAR(160),
    evtName        VARCHAR(120),
    evtWkID        VARCHAR(64),
    evtWkDesc      VARCHAR(160),
    evtWkLoc       VARCHAR(160),
    evtOS          VARCHAR(64),
    evtAgentDLLVer VARCHAR(40),
    evtSrcUser     VARCHAR(120),
    evtSrcIP       VARCHAR(45),
    evtSrcHost     VARCHAR(160),
    evtAgentDesc   VARCHAR(120),
    evtAgentID     VARCHAR(64),
    evtAgentVer    VARCHAR(40),
    PRIMARY KEY (ID, evtDate)
) PARTITION BY RANGE (evtDate);

CREATE TABLE evt_nvp (
    ID       VARCHAR(64) NOT NULL,
    evtDate  TIMESTAMP   NOT NULL,
    nvpKey   VARCHAR(128),
    nvpValue TEXT,
    FOREIGN KEY (ID, evtDate) REFERENCES evt (ID, evtDate) ON DELETE CASCADE
) PARTITION BY RANGE (evtDate);

-- Rows outside every month made so far land here instead of being refused.
-- Keep them empty by making the months ahead of time: a new month must
-- check the default partition for rows of its range.
CREATE TABLE evt_default PARTITION OF evt DEFAULT;
CREATE TABLE evt_nvp_default PARTITION OF evt_nvp DEFAULT;

-- Indexes on the partitioned tables are made on every partition, present
-- and future.
-- The date range (the list's default query and its order).
CREATE INDEX evt_evtDate ON evt (evtDate);
-- The pair searches' EXISTS tests from evt to evt_nvp, and events by ID.
CREATE INDEX evt_ID ON evt (ID);
-- The reference identifier lookup (ID and 'RefID') and the pairs of one
-- event (ID); the month is not known there, so each month's index is asked.
CREATE INDEX evt_nvp_ID_nvpKey ON evt_nvp (ID, nvpKey);

-- Makes the partitions of evt and evt_nvp for the months from the one
-- holding first_month, count months in all; months that exist are left as
-- they are. Returns the number of months made. Rows of those months that
-- sit in the default partitions are moved into them.
CREATE OR REPLACE FUNCTION evt_create_months(first_month date, count integer)
RETURNS integer LANGUAGE plpgsql AS $$
DECLARE
    made integer := 0;
    m date := date_trunc('month', first_month)::date;
    suffix text;
BEGIN
    FOR i IN 1..count LOOP
        suffix := to_char(m, 'YYYY_MM');
        IF to_regclass('evt_' || suffix) IS NULL THEN
            -- Rows of the month in the default partitions would make the
            -- new partition fail: they are moved over.
            CREATE TEMP TABLE evt_moving ON COMMIT DROP AS
                SELECT * FROM evt_default WHERE evtDate >= m AND evtDate < (m + interval '1 month');
            CREATE TEMP TABLE evt_nvp_moving ON COMMIT DROP AS
                SELECT * FROM evt_nvp_default WHERE evtDate >= m AND evtDate < (m + interval '1 month');
            DELETE FROM evt_nvp_default WHERE evtDate >= m AND evtDate < (m + interval '1 month');
            DELETE FROM evt_default WHERE evtDate >= m AND evtDate < (m + interval '1 month');
            EXECUTE format('CREATE TABLE %I PARTITION OF evt FOR VALUES FROM (%L) TO (%L)',
                           'evt_' || suffix, m, m + interval '1 month');
            EXECUTE format('CREATE TABLE %I PARTITION OF evt_nvp FOR VALUES FROM (%L) TO (%L)',
                           'evt_nvp_' || suffix, m, m + interval '1 month');
            INSERT INTO evt SELECT * FROM evt_moving;
            INSERT INTO evt_nvp SELECT * FROM evt_nvp_moving;
            DROP TABLE evt_moving;
            DROP TABLE evt_nvp_moving;
            made := made + 1;
        END IF;
        m := (m + interval '1 month')::date;
    END LOOP;
    RETURN made;
END $$;
