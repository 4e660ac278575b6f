-- The tables of the ODBC log store and the indexes its statements use.
-- Runs unchanged on PostgreSQL and on SQLite: one statement per ";" at the
-- end of a line, so a loader may split it there.
--
-- ID is the event's key, text so that any event service's identifiers fit;
-- evt_nvp rows point to it and go with their event.
--
-- On SQLite, switch the database to WAL journalling once
-- (PRAGMA journal_mode=WAL): the ODBC list reads its rows through an open
-- cursor, which in the default journal mode keeps the event service from
-- writing until the cursor is read to its end.

CREATE TABLE evt (
    ID             VARCHAR(64)  NOT NULL PRIMARY KEY,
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
    evtAgentVer    VARCHAR(40)
);

-- Name and value may be null; the viewer skips such pairs.
CREATE TABLE evt_nvp (
    ID       VARCHAR(64) NOT NULL REFERENCES evt (ID) ON DELETE CASCADE,
    nvpKey   VARCHAR(128),
    nvpValue TEXT
);

-- The date range search (the list's default query) reads a range of evtDate.
CREATE INDEX evt_evtDate ON evt (evtDate);

-- The reference identifier lookup (ID and "RefID"), the name/value read of
-- one event (ID) and the pair searches' EXISTS tests (ID, then nvpKey).
CREATE INDEX evt_nvp_ID_nvpKey ON evt_nvp (ID, nvpKey);
