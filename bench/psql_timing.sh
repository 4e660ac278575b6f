# psql's side of the database benches: the same statements the viewer runs,
# timed by psql itself. Sourced by bench/odbc.sh and bench/odbc_scale.sh,
# which set build, work and repeats and point PGHOST, PGPORT, PGUSER and
# PGDATABASE at the database.

# Writes the viewer's statements, by name, to $work/statements.tsv.
print_statements() {
    BENCH_ODBC_PRINT_SQL=1 "$build/bench/bench_odbc" > "$work/statements.tsv"
}
statement() { awk -F'\t' -v k="$1" '$1 == k { print $2 }' "$work/statements.tsv"; }

# Runs the psql script on stdin with \timing and prints its "Time:" values
# in milliseconds, one per line.
timed() {
    # Without JIT, as the viewer's sessions run (OdbcRowSource).
    { echo '\timing on'; echo '\o /dev/null'; cat; } | PGOPTIONS='-c jit=off' psql -X -q 2>&1 |
        awk '/^Time:/ { print $2 }'
}
# Median of groups of n consecutive lines, each group summed over its first
# m lines.
median_of_groups() {
    awk -v n="$1" -v m="$2" '{ i = (NR - 1) % n; if (i < m) s += $1; if (i == n - 1) { print s; s = 0 } }' |
        sort -g | awk '{ v[NR] = $1 } END { printf "%.2f ms\n", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
# The median time to the first 200 rows of the statement through a cursor,
# as the list reads them: BEGIN, DECLARE and the first FETCH. The cursor is
# declared as psqlODBC declares the list's (UseDeclareFetch), WITH HOLD,
# and closed before the commit, as the driver closes it.
first_rows() {
    local sql=$1
    for _ in $(seq "$repeats"); do
        echo "BEGIN;"
        echo "DECLARE _psql_cursor CURSOR WITH HOLD FOR $sql;"
        echo "FETCH FORWARD 200 FROM _psql_cursor;"
        echo "CLOSE _psql_cursor;"
        echo "COMMIT;"
    done | timed | median_of_groups 5 3
}
