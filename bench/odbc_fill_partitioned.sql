-- bench/odbc_fill.sql for the partitioned layout of
-- sql/partitioned_postgresql.sql: each pair carries its event's date. Run by
-- bench/odbc_scale.sh with psql -v events=N -v step_seconds=S once the
-- months of the last year exist.
\set ON_ERROR_STOP 1
SELECT date_trunc('second', localtimestamp) AS fill_now \gset

INSERT INTO evt (ID, evtDate, evtID, evtType, evtCategory, evtDesc, evtSeverity, evtSubj, evtName,
                 evtWkID, evtWkDesc, evtWkLoc, evtOS, evtAgentDLLVer, evtSrcUser, evtSrcIP,
                 evtSrcHost, evtAgentDesc, evtAgentID, evtAgentVer)
SELECT to_char(i, 'FM0000000000'),
       (:'fill_now'::timestamp) - make_interval(secs => (:events - i) * :step_seconds::float8),
       (ARRAY['1001-01-2', '1001-02-1', '2001-03-1', '3001-01-1', '4001-01-1', '5001-01-1', '6001-01-1'])[1 + i % 7],
       i % 3,
       (ARRAY['Authentication', 'Authentication', 'Application control', 'Malware protection',
              'Device control', 'Firewall', 'System services'])[1 + i % 7],
       'Event ' || i || ' on ' || h.host || ' for CORP\user' || (i % 97),
       i % 10,
       'CORP\user' || (i % 97),
       (ARRAY['Successful logon', 'Failed logon', 'Application blocked', 'Malware detected',
              'Device connected', 'Connection blocked', 'Service started'])[1 + i % 7],
       md5('wk' || (i % 240)),
       'Workstation, office ' || (i % 6),
       'Floor ' || (i % 6),
       'Windows 10 Enterprise 22H2',
       '5.3.0419.' || (i % 4),
       'CORP\user' || (i % 97),
       '10.' || (10 + i % 6) || '.' || (1 + i % 4) || '.' || (20 + i % 200),
       h.host,
       'Quor Endpoint Agent - ' || h.host,
       md5('agent' || (i % 240)),
       '5.3.0419'
FROM generate_series(1, :events) AS i,
     LATERAL (SELECT 'WS-' || (ARRAY['BER', 'PAR', 'MAD', 'LON', 'NYC', 'WAW'])[1 + i % 6] || '-' ||
                     (1000 + (i * 37) % 9000) AS host) AS h;

INSERT INTO evt_nvp (ID, evtDate, nvpKey, nvpValue)
SELECT to_char(i, 'FM0000000000'),
       (:'fill_now'::timestamp) - make_interval(secs => (:events - i) * :step_seconds::float8), k.key,
       CASE k.n
           WHEN 1 THEN upper(substr(md5('ref' || i), 1, 8) || '-' || substr(md5('ref' || i), 9, 4) || '-4' ||
                             substr(md5('ref' || i), 14, 3) || '-8' || substr(md5('ref' || i), 18, 3) || '-' ||
                             substr(md5('ref' || i), 21, 12))
           WHEN 2 THEN 'user' || (i % 97)
           WHEN 3 THEN 'WS-' || (ARRAY['BER', 'PAR', 'MAD', 'LON', 'NYC', 'WAW'])[1 + i % 6] || '-' || (1000 + (i * 37) % 9000)
           WHEN 4 THEN '192.0.2.' || (1 + i % 254)
           ELSE (ARRAY['Blocked', 'Allowed', 'Quarantined'])[1 + i % 3]
       END
FROM generate_series(1, :events) AS i,
     (VALUES (1, 'RefID'), (2, 'UserName'), (3, 'Workstation'), (4, 'SourceIP'), (5, 'Action')) AS k(n, key)
ORDER BY 1, 2;

VACUUM ANALYZE evt;
VACUUM ANALYZE evt_nvp;
