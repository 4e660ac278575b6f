#!/bin/bash
# The ODBC store on a PostgreSQL database of 1,000,000 events with 5
# name/value pairs each, on a throwaway cluster: bench_odbc (through
# psqlODBC with UseDeclareFetch=1, Fetch=200) and psql running the same
# statements on the same server.
#
#   first screen   the default 31-day range, run again on an open connection
#                  to its first batch (OdbcRowSource::refetch); psql: what it
#                  sends with FETCH_COUNT=200 (BEGIN, DECLARE, the first
#                  FETCH FORWARD 200), timed to the first rows
#   search         an All fields search (SimpleSearchStatement), same way
#   change check   OdbcLogStore::CountEvents on its open count connection
#   RefIDs         40 OdbcLogStore::LookupRefID calls, lookup connection kept
#                  open (setKeepLookupOpen(true)); and the same screen the
#                  way the list reads it, one LookupRefIDs query per block
#                  of RefIdCache::blockRows rows
#
# Usage: bench/odbc.sh [BUILD_DIR] [EVENTS]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${1:-build}
events=${2:-1000000}
repeats=${REPEATS:-50}
cmake --build "$build" -j "$(nproc)" --target bench_odbc > /dev/null

source scripts/pg-throwaway.sh
pg_up > /dev/null
work=$(mktemp -d /tmp/bench-odbc.XXXXXX)
trap 'pg_down; rm -rf "$work"' EXIT

export PGUSER=evt PGDATABASE=evt PGPASSWORD=evtpw
export ODBCINI=$work/odbc.ini
cat > "$ODBCINI" <<EOF
[evt_bench]
Driver          = PostgreSQL Unicode
Servername      = $PGHOST
Port            = $PGPORT
Database        = evt
SSLmode         = disable
UseDeclareFetch = 1
Fetch           = 200

[evt_bench_direct]
Driver          = PostgreSQL Unicode
Servername      = $PGHOST
Port            = $PGPORT
Database        = evt
SSLmode         = disable
UseDeclareFetch = 0
EOF
export BENCH_ODBC_DSN=evt_bench BENCH_ODBC_UID=evt BENCH_ODBC_PWD=evtpw

echo "== filling $events events with 5 pairs each (server side, sql/schema.sql indexes in place)"
start=$(date +%s.%N)
psql -X -q -v ON_ERROR_STOP=1 -f sql/schema.sql
psql -X -q -v ON_ERROR_STOP=1 -v events="$events" -v step_seconds="$(awk -v n="$events" 'BEGIN { print 31536000 / n }')" \
    -f bench/odbc_fill.sql
echo "fill: $(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }') s," \
    "$(psql -X -At -c "select pg_size_pretty(pg_database_size('evt'))") on disk"

# A searched host name that some hundred events carry.
export BENCH_ODBC_SEARCH=$(psql -X -At -c "select evtSrcHost from evt where ID = '0000500000'")

echo "== bench_odbc"
"$build/bench/bench_odbc" --benchmark_counters_tabular=true 2>&1 | grep -v '^\*\*\*WARNING'

echo "== bench_odbc, the one-row statements on a data source without UseDeclareFetch"
BENCH_ODBC_DSN=evt_bench_direct "$build/bench/bench_odbc" --benchmark_filter='ChangeCheck|RefIds' 2>&1 |
    grep -E '^(ChangeCheck|RefIds)'

echo "== bench_odbc, the change check with the event counter of sql/evt_count_postgresql.sql"
PGOPTIONS='-c client_min_messages=warning' psql -X -q -v ON_ERROR_STOP=1 -f sql/evt_count_postgresql.sql
"$build/bench/bench_odbc" --benchmark_filter='ChangeCheck' 2>&1 | grep -v '^\*\*\*WARNING'

echo "== psql, same statements, median of $repeats"
source bench/psql_timing.sh
print_statements
echo "first screen (default range, first 200 rows): $(first_rows "$(statement range)")"
echo "All fields search for $BENCH_ODBC_SEARCH (first rows): $(repeats=3 first_rows "$(statement search)")"
echo "first screen, range filtered to High: $(first_rows "$(statement filtered)")"
echo "first screen, range filtered by text $BENCH_ODBC_SEARCH: $(repeats=5 first_rows "$(statement filteredtext)")"
echo "count of the range filtered to High: $(for _ in $(seq 5); do echo "$(statement filteredcount);"; done | timed | median_of_groups 1 1)"
echo "change check: $(for _ in $(seq "$repeats"); do echo "$(statement count);"; done | timed | median_of_groups 1 1)"
echo "RefIDs of one screen (40 statements): $(for _ in $(seq "$repeats"); do statement refid | sed 's/$/;/'; done |
    timed | median_of_groups 40 40)"
echo "RefIDs of one block (one statement): $(for _ in $(seq "$repeats"); do echo "$(statement refidblock);"; done |
    timed | median_of_groups 1 1)"
