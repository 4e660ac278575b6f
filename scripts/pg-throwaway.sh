# A throwaway PostgreSQL 15 cluster on the loopback address, for the tests.
# Source this file, then:
#   pg_up   starts a cluster on the first free port from 54329, or from
#           $LV_PG_PORT_BASE (retrying on a port clash), with a role evt
#           (password evtpw) owning a database
#           evt, and exports PGHOST, PGPORT and the LOGVIEWER_TEST_PG_*
#           variables the ODBC tests read;
#   pg_down stops it (and its standby), removes its files and unsets those
#           variables;
#   pg_up_standby  (after pg_up) adds a streaming hot standby of that
#           cluster, made with pg_basebackup -R, on the next free port, and
#           exports LOGVIEWER_TEST_PG_STANDBY_PORT;
#   pg_server stop|start|freeze|thaw [standby]  stops or starts the server,
#           or freezes its processes with SIGSTOP (a server that stops
#           answering without closing its connections) and lets them go on;
#   pg_keep stops the cluster (and its standby) like pg_down but leaves its
#           files, and prints their folder;
#   pg_resume FOLDER  starts a cluster that pg_keep left in FOLDER again, on
#           its old port or the next free one, and exports what pg_up does.
# Usage: source scripts/pg-throwaway.sh; pg_up || exit 1; trap pg_down EXIT
# The cluster lives in a temporary folder under $LV_PG_PARENT (/tmp unless
# set; a large database wants a disk of its own); nothing else is touched.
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

# Starts the cluster in $LV_PGDATA_ROOT on the first free port from $1 on,
# waiting at most $2 seconds, and prints the port; prints nothing when it
# did not start.
_pg_start_on_free_port() { # first port, seconds
    local port attempt
    for attempt in 1 2 3 4 5; do
        port=$(_pg_free_port $(($1 + (attempt - 1) * 7))) || return 0
        if _pg_as_owner "$PGBIN/pg_ctl" -D "$LV_PGDATA_ROOT/data" -l "$LV_PGDATA_ROOT/server.log" -w -t "$2" \
            -o "-k $LV_PGDATA_ROOT -p $port -c listen_addresses=127.0.0.1 -c fsync=off -c synchronous_commit=off -c full_page_writes=off" \
            start >/dev/null 2>&1; then
            echo "$port"
            return 0
        fi
        # Another process took the port between the probe and the start.
    done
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
    LV_PGDATA_ROOT=$(mktemp -d "${LV_PG_PARENT:-/tmp}/lvpg.XXXXXX") || return 1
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
    local port
    port=$(_pg_start_on_free_port "${LV_PG_PORT_BASE:-54329}" 30)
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
    echo "$port" >"$LV_PGDATA_ROOT/port"
    _pg_export "$port"
    echo "pg_up: PostgreSQL on 127.0.0.1:$port ($LV_PGDATA_ROOT)"
}

_pg_export() { # port
    export PGHOST=127.0.0.1 PGPORT=$1
    export LOGVIEWER_TEST_PG_HOST=127.0.0.1
    export LOGVIEWER_TEST_PG_PORT=$1
    export LOGVIEWER_TEST_PG_USER=evt
    export LOGVIEWER_TEST_PG_PASSWORD=evtpw
    export LOGVIEWER_TEST_PG_DATABASE=evt
    export LV_PGDATA_ROOT
}

_pg_stop_all() { # pg_ctl stop mode
    local cluster
    for cluster in standby data; do
        if [ -d "$LV_PGDATA_ROOT/$cluster" ]; then
            # A frozen server cannot stop.
            _pg_signal_cluster "$LV_PGDATA_ROOT/$cluster" CONT
            _pg_as_owner "$PGBIN/pg_ctl" -D "$LV_PGDATA_ROOT/$cluster" -m "$1" -w stop >/dev/null 2>&1 || true
        fi
    done
}

pg_down() {
    if [ -z "${LV_PGDATA_ROOT:-}" ]; then
        return 0
    fi
    _pg_stop_all immediate
    rm -rf "$LV_PGDATA_ROOT"
    _pg_unexport
}

pg_keep() {
    if [ -z "${LV_PGDATA_ROOT:-}" ]; then
        return 0
    fi
    # A clean stop, so that the next start needs no recovery.
    _pg_stop_all fast
    echo "$LV_PGDATA_ROOT"
    _pg_unexport
}

pg_resume() { # folder
    if [ -n "${LV_PGDATA_ROOT:-}" ]; then
        echo "pg_resume: a cluster is already running in $LV_PGDATA_ROOT" >&2
        return 1
    fi
    if [ ! -f "${1:-}/data/PG_VERSION" ] || [ ! -f "$1/port" ]; then
        echo "pg_resume: no cluster of pg_up in ${1:-(none given)}" >&2
        return 1
    fi
    LV_PGDATA_ROOT=$1
    local port
    port=$(_pg_start_on_free_port "$(cat "$LV_PGDATA_ROOT/port")" 300)
    if [ -z "$port" ]; then
        echo "pg_resume: the server did not start:" >&2
        tail -n 20 "$LV_PGDATA_ROOT/server.log" >&2 2>/dev/null
        unset LV_PGDATA_ROOT
        return 1
    fi
    echo "$port" >"$LV_PGDATA_ROOT/port"
    _pg_export "$port"
    echo "pg_resume: PostgreSQL on 127.0.0.1:$port ($LV_PGDATA_ROOT)"
}

_pg_unexport() {
    unset LV_PGDATA_ROOT PGHOST PGPORT LOGVIEWER_TEST_PG_HOST LOGVIEWER_TEST_PG_PORT \
        LOGVIEWER_TEST_PG_USER LOGVIEWER_TEST_PG_PASSWORD LOGVIEWER_TEST_PG_DATABASE \
        LOGVIEWER_TEST_PG_STANDBY_PORT
}

# Sends signal $2 to the postmaster of cluster folder $1 and to each of its
# child processes (found by their parent's process number).
_pg_signal_cluster() {
    local pidfile="$1/postmaster.pid" pm child
    [ -f "$pidfile" ] || return 0
    pm=$(head -n 1 "$pidfile")
    [ -n "$pm" ] || return 0
    kill -s "$2" "$pm" 2>/dev/null || return 0
    for child in $(ps -o pid= --ppid "$pm"); do
        kill -s "$2" "$child" 2>/dev/null || true
    done
}

_pg_start_cluster() { # folder port
    _pg_as_owner "$PGBIN/pg_ctl" -D "$1" -l "$1.log" -w -t 30 \
        -o "-k $LV_PGDATA_ROOT -p $2 -c listen_addresses=127.0.0.1 -c fsync=off -c synchronous_commit=off -c full_page_writes=off" \
        start >/dev/null 2>&1
}

pg_server() {
    if [ -z "${LV_PGDATA_ROOT:-}" ]; then
        echo "pg_server: no cluster (pg_up first)" >&2
        return 1
    fi
    local folder="$LV_PGDATA_ROOT/data" port
    port=$(cat "$LV_PGDATA_ROOT/port")
    if [ "${2:-}" = standby ]; then
        folder="$LV_PGDATA_ROOT/standby"
        port=$(cat "$LV_PGDATA_ROOT/standby.port")
    fi
    case "$1" in
    stop) _pg_as_owner "$PGBIN/pg_ctl" -D "$folder" -m fast -w stop >/dev/null ;;
    start) _pg_start_cluster "$folder" "$port" ;;
    freeze) _pg_signal_cluster "$folder" STOP ;;
    thaw) _pg_signal_cluster "$folder" CONT ;;
    *)
        echo "pg_server: stop, start, freeze or thaw" >&2
        return 2
        ;;
    esac
}

pg_up_standby() {
    if [ -z "${LV_PGDATA_ROOT:-}" ] || [ -d "$LV_PGDATA_ROOT/standby" ]; then
        echo "pg_up_standby: needs a cluster of pg_up and no standby yet" >&2
        return 1
    fi
    local primary port
    primary=$(cat "$LV_PGDATA_ROOT/port")
    # initdb's pg_hba.conf already lets local replication connections in.
    if ! _pg_as_owner env PGPASSWORD=postgres "$PGBIN/pg_basebackup" -h 127.0.0.1 -p "$primary" \
        -U postgres -D "$LV_PGDATA_ROOT/standby" -R -X stream -c fast >"$LV_PGDATA_ROOT/basebackup.log" 2>&1; then
        echo "pg_up_standby: pg_basebackup failed:" >&2
        cat "$LV_PGDATA_ROOT/basebackup.log" >&2
        return 1
    fi
    local attempt started=""
    for attempt in 1 2 3 4 5; do
        port=$(_pg_free_port $((primary + 1 + (attempt - 1) * 11))) || break
        if _pg_start_cluster "$LV_PGDATA_ROOT/standby" "$port"; then
            started=1
            break
        fi
        # Another process took the port between the probe and the start.
    done
    if [ -z "$started" ]; then
        echo "pg_up_standby: the standby did not start:" >&2
        tail -n 20 "$LV_PGDATA_ROOT/standby.log" >&2 2>/dev/null
        return 1
    fi
    echo "$port" >"$LV_PGDATA_ROOT/standby.port"
    export LOGVIEWER_TEST_PG_STANDBY_PORT=$port
    echo "pg_up_standby: hot standby on 127.0.0.1:$port"
}
