#!/bin/bash
# The ODBC store at estate scale: the month-partitioned layout of
# sql/partitioned_postgresql.sql filled with EVENTS events (default
# 20,000,000) with 5 name/value pairs each, spread over the last year, with
# the trigram indexes and the event counter; then, in one run on the same
# server, bench_odbc through psqlODBC (UseDeclareFetch=1, Fetch=200) and psql
# running the same statements, the partitions the default range reads
# (EXPLAIN (ANALYZE, BUFFERS)), and the fill rates of eventbus-sim --bulk
# through ODBC over JOBS connections (default 8): BULK events (default
# 200,000) appended to the full database with every index in place, and a
# first fill of FIRST events (default 2,000,000) into a new database of the
# same layout (evt_first, dropped after) with --defer-indexes, the foreign
# key and the trigram indexes made again in the time measured.
#
#   first screen   the default 31-day range to its first 200 rows
#   search         an All fields search to its first rows, for a host name
#                  and for a pair value a third of the events carry
#   severity       a Severity search ("High") to its first 200 rows
#   change check   the count on the open count connection (evt_count)
#
# The server-side fill takes about 70 s per million events here; the
# foreign key of evt_nvp is added after the fill, in one pass.
#
# With SCALE_DIR set, the cluster lives in a folder under it and is kept
# when the script ends (stopped, not removed): the next run with the same
# SCALE_DIR and EVENTS starts it again and goes straight to the measures.
# Indexes that sql/search_indexes_postgresql.sql has gained since the fill
# are made then. Remove the folder when done. FILL_ONLY=1 stops after the
# fill (with SCALE_DIR, to fill ahead of the measures).
#
# The first screen and the Severity search are also taken in ROUNDS turns
# (default 7) with psql's, and the median of the rounds' ratios printed.
# FILLS=0 leaves out the two fills (the database is then left as it was).
#
# Usage: [SCALE_DIR=/big/disk] bench/odbc_scale.sh [BUILD_DIR] [EVENTS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
events=${2:-20000000}
bulk=${BULK:-200000}
first=${FIRST:-2000000}
jobs=${JOBS:-8}
repeats=${REPEATS:-50}
rounds=${ROUNDS:-7}
if [ -z "${FILL_ONLY:-}" ]; then
    cmake --build "$build" -j 6 --target bench_odbc eventbus-sim > /dev/null
fi

source scripts/pg-throwaway.sh
work=$(mktemp -d /tmp/bench-scale.XXXXXX)
filled=""
if [ -n "${SCALE_DIR:-}" ]; then
    mkdir -p "$SCALE_DIR"
    # A fill that did not finish is begun again.
    find "$SCALE_DIR" -maxdepth 1 -name 'lvpg.*' -type d '!' -exec test -e '{}/filled' ';' \
        -exec rm -rf '{}' +
    kept=$(find "$SCALE_DIR" -maxdepth 2 -name filled -path '*/lvpg.*' -printf '%h\n' | head -n 1)
    if [ -n "$kept" ] && [ "$(cat "$kept/filled")" = "$events" ]; then
        pg_resume "$kept" > /dev/null
        filled=$kept
    elif [ -n "$kept" ]; then
        echo "odbc_scale.sh: $kept holds $(cat "$kept/filled") events, not $events; remove it first" >&2
        exit 1
    else
        LV_PG_PARENT=$SCALE_DIR pg_up > /dev/null
    fi
    trap 'pg_keep > /dev/null; rm -rf "$work"' EXIT
else
    pg_up > /dev/null
    trap 'pg_down; rm -rf "$work"' EXIT
fi

export PGUSER=evt PGDATABASE=evt PGPASSWORD=evtpw
export ODBCINI=$work/odbc.ini
cat > "$ODBCINI" <<EOF
[evt_scale]
Driver          = PostgreSQL Unicode
Servername      = $PGHOST
Port            = $PGPORT
Database        = evt
SSLmode         = disable
UseDeclareFetch = 1
Fetch           = 200
EOF
export BENCH_ODBC_DSN=evt_scale BENCH_ODBC_UID=evt BENCH_ODBC_PWD=evtpw
q() { PGOPTIONS='-c client_min_messages=warning -c maintenance_work_mem=1GB' psql -X -q -v ON_ERROR_STOP=1 "$@"; }
elapsed() { awk -v a="$1" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }'; }

if [ -n "$filled" ]; then
    echo "== $events events kept in $filled since $(date -r "$filled/filled" '+%F %T')"
    # Indexes added to the script since the fill, made now.
    sed 's/^CREATE INDEX /CREATE INDEX IF NOT EXISTS /' sql/search_indexes_postgresql.sql | q
    q -c "ANALYZE evt"
else
echo "== the partitioned layout, the months from 13 months ago to 3 ahead"
q -f sql/partitioned_postgresql.sql
q -v first="$(date -d "$(date +%Y-%m-01) -13 months" +%Y-%m-%d)" -v months=17 -f sql/partitions_postgresql.sql > /dev/null
q -f sql/evt_count_postgresql.sql

echo "== filling $events events with 5 pairs each on the server"
start=$(date +%s.%N)
q -c "ALTER TABLE evt_nvp DROP CONSTRAINT evt_nvp_id_evtdate_fkey"
q -v events="$events" -v step_seconds="$(awk -v n="$events" 'BEGIN { print 31536000 / n }')" \
    -f bench/odbc_fill_partitioned.sql
fill=$(elapsed "$start")
start=$(date +%s.%N)
q -c "ALTER TABLE evt_nvp ADD FOREIGN KEY (ID, evtDate) REFERENCES evt (ID, evtDate) ON DELETE CASCADE"
fk=$(elapsed "$start")
start=$(date +%s.%N)
q -f sql/search_indexes_postgresql.sql
q -c "VACUUM ANALYZE evt" -c "VACUUM ANALYZE evt_nvp"
trgm=$(elapsed "$start")
echo "fill: $fill s ($(awk -v n="$events" -v s="$fill" 'BEGIN { printf "%.0f", n / s }') events/s)," \
    "foreign key: $fk s, trigram indexes and analyze: $trgm s," \
    "$(psql -X -At -c "select pg_size_pretty(pg_database_size('evt'))") on disk," \
    "counter: $(psql -X -At -c "select n from evt_count") events"
[ -n "${SCALE_DIR:-}" ] && echo "$events" > "$LV_PGDATA_ROOT/filled"
fi
[ -n "${FILL_ONLY:-}" ] && exit 0

export BENCH_ODBC_SEARCH=$(psql -X -At -c "select evtSrcHost from evt where ID = to_char($events / 2, 'FM0000000000')")

echo "== bench_odbc"
"$build/bench/bench_odbc" --benchmark_counters_tabular=true \
    --benchmark_filter='FirstScreenDefaultRange(AfterIdle)?/|AllFieldsSearch|SeveritySearch|ChangeCheck' 2>&1 |
    grep -v '^\*\*\*WARNING'

echo "== psql, same statements, median of $repeats"
source bench/psql_timing.sh
print_statements
echo "first screen (default range, first 200 rows): $(first_rows "$(statement range)")"
echo "All fields search for $BENCH_ODBC_SEARCH (first rows): $(repeats=3 first_rows "$(statement search)")"
echo "All fields search for a common pair value (first rows): $(repeats=1 first_rows "$(statement searchcommonpair)")"
echo "Severity search (first 200 rows): $(first_rows "$(statement severity)")"
echo "change check (counter): $(for _ in $(seq "$repeats"); do echo 'select n as "RowCount" from evt_count;'; done |
    timed | median_of_groups 1 1)"

# The two measures set against psql, taken in turns: on a shared machine the
# load moves within a minute, and a ratio of figures taken minutes apart
# says more about the load than about either reader.
echo "== the first screen and the Severity search beside psql, $rounds rounds in turn"
viewer_ms() { # csv output of bench_odbc, benchmark name
    awk -F, -v n="\"$2/min_time:2.000/real_time\"" '$1 == n { printf "%.3f", $3 }' <<< "$1"
}
# One line a round: first screen, the same after the idle timer, psql's
# first screen, Severity search, the same after the idle timer, psql's
# Severity search (ms).
for r in $(seq "$rounds"); do
    v=$("$build/bench/bench_odbc" --benchmark_format=csv \
        --benchmark_filter='FirstScreenDefaultRange(AfterIdle)?/|SeveritySearch' 2> /dev/null)
    range=$(first_rows "$(statement range)")
    severity=$(first_rows "$(statement severity)")
    echo "$(viewer_ms "$v" FirstScreenDefaultRange) $(viewer_ms "$v" FirstScreenDefaultRangeAfterIdle)" \
        "${range% ms} $(viewer_ms "$v" SeveritySearchFirstRows) $(viewer_ms "$v" SeveritySearchAfterIdle)" \
        "${severity% ms}"
done > "$work/rounds.txt"
awk '{ printf "round %d: first screen %s ms, after the idle timer %s ms, psql %s ms;" \
    " Severity %s ms, after the idle timer %s ms, psql %s ms\n", NR, $1, $2, $3, $4, $5, $6 }' \
    "$work/rounds.txt"
median_ratio() { # awk expression of a round's ratio
    awk "{ print $1 }" "$work/rounds.txt" | sort -g |
        awk '{ x[NR] = $1 } END { printf "%.2f", (NR % 2) ? x[(NR + 1) / 2] : (x[NR / 2] + x[NR / 2 + 1]) / 2 }'
}
echo "median of the rounds' ratios to psql, after the idle timer ended the last cursor:" \
    "first screen $(median_ratio '$2 / $3')x, Severity $(median_ratio '$5 / $6')x;" \
    "with the last cursor still to close: $(median_ratio '$1 / $3')x, $(median_ratio '$4 / $6')x"

echo "== the default range's plan: the partitions it reads"
psql -X -c "EXPLAIN (ANALYZE, BUFFERS, COSTS OFF) $(statement range) LIMIT 200" |
    grep -E 'Scan|Buffers|Execution|Planning|Subplans'

[ "${FILLS:-1}" = 0 ] && exit 0

echo "== eventbus-sim --bulk --jobs $jobs through ODBC: $bulk events appended"
LOGVIEWER_PWD=evtpw "$build/stage/bin/eventbus-sim" --odbc evt_scale --uid evt --bulk --jobs "$jobs" \
    --count "$bulk"

echo "== eventbus-sim --bulk --jobs $jobs --defer-indexes: a first fill of $first events"
PGPASSWORD=postgres psql -X -q -U postgres -d postgres -c "DROP DATABASE IF EXISTS evt_first" \
    -c "CREATE DATABASE evt_first OWNER evt"
sed 's/^Database .*/Database        = evt_first/; s/^\[evt_scale\]/[evt_first]/' "$ODBCINI" > "$work/first.ini"
cat "$work/first.ini" >> "$ODBCINI"
# The months of the simulated series (some 40 s between events) from 2024 on.
q -d evt_first -f sql/partitioned_postgresql.sql
q -d evt_first -v first=2024-01-01 -v months="$(awk -v n="$first" 'BEGIN { printf "%d", n * 40 / 2592000 + 2 }')" \
    -f sql/partitions_postgresql.sql > /dev/null
q -d evt_first -f sql/evt_count_postgresql.sql
q -d evt_first -f sql/search_indexes_postgresql.sql
start=$(date +%s.%N)
LOGVIEWER_PWD=evtpw "$build/stage/bin/eventbus-sim" --odbc evt_first --uid evt --bulk --jobs "$jobs" \
    --defer-indexes --count "$first" --start 2024-01-01T00:00:00 2>&1 | grep -v '^  '
took=$(elapsed "$start")
echo "first fill: $first events and $(psql -X -At -d evt_first -c "select count(*) from evt_nvp") pairs" \
    "in $took s with the foreign key and indexes made ($(awk -v n="$first" -v s="$took" 'BEGIN { printf "%.0f", n / s }') events/s)," \
    "counter $(psql -X -At -d evt_first -c "select n from evt_count"), $(psql -X -At -c "select pg_size_pretty(pg_database_size('evt_first'))")"
PGPASSWORD=postgres psql -X -q -U postgres -d postgres -c "DROP DATABASE evt_first"
