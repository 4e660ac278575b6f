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
-- The other columns the All fields search looks in, so that each of its
-- terms has an index and the search can gather its matches from them.
CREATE INDEX evt_evtID_trgm ON evt USING gin (upper(evtID) gin_trgm_ops);
CREATE INDEX evt_evtCategory_trgm ON evt USING gin (upper(evtCategory) gin_trgm_ops);
CREATE INDEX evt_evtAgentID_trgm ON evt USING gin (upper(evtAgentID) gin_trgm_ops);
CREATE INDEX evt_evtAgentVer_trgm ON evt USING gin (upper(evtAgentVer) gin_trgm_ops);
