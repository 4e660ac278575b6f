-- Optional, PostgreSQL only: trigram indexes for the text searches, which
-- match upper(column) against '%text%' patterns that no B-tree index serves.
-- Worth it from some hundred thousand events on; each index slows inserts a
-- little. Needs the pg_trgm extension (in the server's contrib package; a
-- database owner may create it).

CREATE EXTENSION IF NOT EXISTS pg_trgm;
CREATE INDEX evt_evtDesc_trgm ON evt USING gin (upper(evtDesc) gin_trgm_ops);
CREATE INDEX evt_evtSubj_trgm ON evt USING gin (upper(evtSubj) gin_trgm_ops);
CREATE INDEX evt_evtName_trgm ON evt USING gin (upper(evtName) gin_trgm_ops);
CREATE INDEX evt_evtSrcHost_trgm ON evt USING gin (upper(evtSrcHost) gin_trgm_ops);
CREATE INDEX evt_nvp_nvpValue_trgm ON evt_nvp USING gin (upper(nvpValue) gin_trgm_ops);
