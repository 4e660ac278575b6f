# A throwaway PostgreSQL 15 cluster on the loopback address, for the tests.
# Source this file, then:
#   pg_up   starts a cluster on the first free port from 54329 (retrying on a
#           port clash), with a role evt (password evtpw) owning a database
#           evt, and exports PGHOST, PGPORT and the LOGVIEWER_TEST_PG_*
#           variables the ODBC tests read;
#   pg_down stops it, removes its files and unsets those variables.
# Usage: source scripts/pg-throwaway.sh; pg_up || exit 1; trap pg_down EXIT
# The cluster lives in a temporary folder under /tmp; nothing else is touched.
# Works as root (the server then runs as the postgres user) or as any user.

PGBIN=${PGBIN:-/usr/lib/postgresql/15/bin}

_pg_as_owner() {
    if [ "$(id -u)" -eq 0 ]; then
        runuser -u postgres -- "$@"
    else
        "$@"
    fi
}

# True when something answers on 127.0.0.1:$1.
_pg_port_busy() {
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

_pg_free_port() {
    local port=$1
    while [ "$port" -lt 65000 ]; do
        if ! _pg_port_busy "$port"; then
            echo "$port"
            return 0
        fi
        port=$((port + 1))
    done
    return 1
}

pg_up() {
    if [ -n "${LV_PGDATA_ROOT:-}" ]; then
        echo "pg_up: a cluster is already running in $LV_PGDATA_ROOT" >&2
        return 1
    fi
    if [ ! -x "$PGBIN/initdb" ]; then
        echo "pg_up: $PGBIN/initdb not found (install postgresql-15)" >&2
        return 1
    fi
    LV_PGDATA_ROOT=$(mktemp -d /tmp/lvpg.XXXXXX) || return 1
    if [ "$(id -u)" -eq 0 ]; then
        chown postgres:postgres "$LV_PGDATA_ROOT" || return 1
    fi
    echo postgres >"$LV_PGDATA_ROOT/.pw"
    if [ "$(id -u)" -eq 0 ]; then chown postgres "$LV_PGDATA_ROOT/.pw"; fi
    local superuser=postgres
    if ! _pg_as_owner "$PGBIN/initdb" -D "$LV_PGDATA_ROOT/data" -U "$superuser" \
        --auth-local=trust --auth-host=scram-sha-256 --pwfile="$LV_PGDATA_ROOT/.pw" \
        -E UTF8 --locale=C.UTF-8 --no-sync >"$LV_PGDATA_ROOT/initdb.log" 2>&1; then
        echo "pg_up: initdb failed:" >&2
        cat "$LV_PGDATA_ROOT/initdb.log" >&2
        rm -rf "$LV_PGDATA_ROOT"
        unset LV_PGDATA_ROOT
        return 1
    fi
    local port="" attempt
    for attempt in 1 2 3 4 5; do
        port=$(_pg_free_port $((54329 + (attempt - 1) * 7))) || break
        if _pg_as_owner "$PGBIN/pg_ctl" -D "$LV_PGDATA_ROOT/data" -l "$LV_PGDATA_ROOT/server.log" -w -t 30 \
            -o "-k $LV_PGDATA_ROOT -p $port -c listen_addresses=127.0.0.1 -c fsync=off -c synchronous_commit=off -c full_page_writes=off" \
            start >/dev/null 2>&1; then
            break
        fi
        # Another process took the port between the probe and the start.
        port=""
    done
    if [ -z "$port" ]; then
        echo "pg_up: the server did not start:" >&2
        tail -n 20 "$LV_PGDATA_ROOT/server.log" >&2 2>/dev/null
        rm -rf "$LV_PGDATA_ROOT"
        unset LV_PGDATA_ROOT
        return 1
    fi
    if ! _pg_as_owner "$PGBIN/psql" -h "$LV_PGDATA_ROOT" -p "$port" -U "$superuser" -d postgres \
        -v ON_ERROR_STOP=1 -q \
        -c "CREATE ROLE evt LOGIN PASSWORD 'evtpw'" -c "CREATE DATABASE evt OWNER evt" >/dev/null; then
        echo "pg_up: creating the role and database failed" >&2
        pg_down
        return 1
    fi
    export PGHOST=127.0.0.1 PGPORT=$port
    export LOGVIEWER_TEST_PG_HOST=127.0.0.1
    export LOGVIEWER_TEST_PG_PORT=$port
    export LOGVIEWER_TEST_PG_USER=evt
    export LOGVIEWER_TEST_PG_PASSWORD=evtpw
    export LOGVIEWER_TEST_PG_DATABASE=evt
    export LV_PGDATA_ROOT
    echo "pg_up: PostgreSQL on 127.0.0.1:$port ($LV_PGDATA_ROOT)"
}

pg_down() {
    if [ -z "${LV_PGDATA_ROOT:-}" ]; then
        return 0
    fi
    if [ -d "$LV_PGDATA_ROOT/data" ]; then
        _pg_as_owner "$PGBIN/pg_ctl" -D "$LV_PGDATA_ROOT/data" -m immediate -w stop >/dev/null 2>&1 || true
    fi
    rm -rf "$LV_PGDATA_ROOT"
    unset LV_PGDATA_ROOT PGHOST PGPORT LOGVIEWER_TEST_PG_HOST LOGVIEWER_TEST_PG_PORT \
        LOGVIEWER_TEST_PG_USER LOGVIEWER_TEST_PG_PASSWORD LOGVIEWER_TEST_PG_DATABASE
}
