#!/usr/bin/env bash
# The scale-out drill, in a network namespace of its own on this machine (its loopback addresses
# only): a PostgreSQL primary and a synchronous hot standby, three trayfall-server processes on
# them, HAProxy in front with health checks on /ready, and trayfall-load playing the server API
# through it. It measures the throughput with 1, 2 and 3 servers, then, each under load: kills a
# server with SIGKILL (a supervisor starts it again 3 s later), cuts another from the database
# with nftables for 10 s, and stops the primary and promotes the standby. After each fault it
# checks that every acknowledged pass is in the ledger exactly once, that nothing was paid twice,
# that the ledger's sums are the balances, and that the throughput was back within 10 s. It
# prints a table and exits 1 when a check fails. docs/deployment.md describes the layout.
#
#   sudo bash scripts/scale-drill.sh            (root: namespaces and nftables; packages from setup.sh)
#   BIN=build/debug/bin PLAYERS=32 KEEP=1 bash scripts/scale-drill.sh
set -euo pipefail

cd "$(dirname "$0")/.."
if [ -z "${BIN:-}" ]; then
    BIN=build/release/bin
    [ -x "$BIN/trayfall-load" ] || BIN=build/debug/bin
fi
BIN=$(readlink -f "$BIN")
PLAYERS=${PLAYERS:-1200}  # each at most RATE requests a second (the server's budget per account is 20)
RATE=${RATE:-15}
PHASE_SECONDS=${PHASE_SECONDS:-10}  # each throughput measurement
FAULT_SECONDS=${FAULT_SECONDS:-30}  # each fault's run; the fault comes at second 8
FAULT_AT=8

die() { echo "scale-drill: $*" >&2; exit 2; }
[ "$(id -u)" -eq 0 ] || die "needs root (a network namespace and nftables)"
for tool in ip nft haproxy psql; do command -v "$tool" >/dev/null || die "$tool is missing: bash scripts/setup.sh"; done
for prog in trayfall-server trayfall-load; do [ -x "$BIN/$prog" ] || die "$BIN/$prog is missing: build first"; done
PGBIN=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
[ -x "$PGBIN/initdb" ] || die "PostgreSQL is missing: bash scripts/setup.sh"

NS=trayfall-drill-$$
WORK=$(mktemp -d "${TMPDIR:-/tmp}/trayfall-drill-XXXXXX")
chmod 755 "$WORK"
PG=$WORK/pg
mkdir -p "$PG" && chown nobody "$PG"
AS_PG=(runuser -u nobody --)
declare -A SERVER_PID=()
HAPROXY_PID=""

in_ns() { ip netns exec "$NS" "$@"; }
pg_ctl_as() { in_ns "${AS_PG[@]}" "$PGBIN/pg_ctl" "$@"; }
# psql against whichever cluster is the primary now.
PRIMARY_AT=(-h 127.0.1.1 -p 5432)
sql() { in_ns psql "${PRIMARY_AT[@]}" -U postgres -d trayfall -v ON_ERROR_STOP=1 -qtAX "$@"; }

cleanup() {
    set +e
    [ -n "$HAPROXY_PID" ] && kill "$HAPROXY_PID" 2>/dev/null
    for pid in "${SERVER_PID[@]}"; do kill -9 "$pid" 2>/dev/null; done
    for cluster in primary standby; do
        [ -d "$PG/$cluster" ] && pg_ctl_as -D "$PG/$cluster" -m immediate -w stop >/dev/null 2>&1
    done
    # Whatever still runs in the drill's own namespace is the drill's.
    ip netns pids "$NS" 2>/dev/null | xargs -r kill -9 2>/dev/null
    ip netns del "$NS" 2>/dev/null
    if [ -n "${KEEP:-}" ]; then echo "scale-drill: kept $WORK"; else rm -rf "$WORK"; fi
}
trap cleanup EXIT

ip netns add "$NS"
in_ns ip link set lo up

# --- PostgreSQL: the primary on 127.0.1.1-3:5432, the standby on 127.0.2.1-3:5433 (server i uses
# the .i addresses, so that the cut of one server is a rule on its addresses alone).
in_ns "${AS_PG[@]}" "$PGBIN/initdb" -D "$PG/primary" -A trust -U postgres -E UTF8 --no-locale >"$WORK/initdb.log"
cat >>"$PG/primary/postgresql.conf" <<EOF
listen_addresses = '127.0.1.1,127.0.1.2,127.0.1.3'
port = 5432
unix_socket_directories = '$PG'
max_connections = 300
wal_level = replica
max_wal_senders = 4
synchronous_commit = on
EOF
echo "host all,replication all 127.0.0.0/8 trust" >>"$PG/primary/pg_hba.conf"
pg_ctl_as -D "$PG/primary" -l "$PG/primary.log" -w start >/dev/null
in_ns psql -h 127.0.1.1 -p 5432 -U postgres -qc "CREATE DATABASE trayfall"

in_ns "${AS_PG[@]}" "$PGBIN/pg_basebackup" -h 127.0.1.1 -p 5432 -U postgres -D "$PG/standby" -R -X stream --checkpoint=fast
cat >>"$PG/standby/postgresql.auto.conf" <<EOF
listen_addresses = '127.0.2.1,127.0.2.2,127.0.2.3'
port = 5433
primary_conninfo = 'host=127.0.1.1 port=5432 user=postgres application_name=standby'
hot_standby = on
# Once promoted it has no standby of its own to wait for.
synchronous_standby_names = ''
EOF
pg_ctl_as -D "$PG/standby" -l "$PG/standby.log" -w start >/dev/null
# Only now that the standby is there: a commit is acknowledged once the standby has it too, so an
# answered request survives the primary.
in_ns psql -h 127.0.1.1 -p 5432 -U postgres -qc "ALTER SYSTEM SET synchronous_standby_names = 'standby'" \
    -c "SELECT pg_reload_conf()" >/dev/null
for _ in $(seq 100); do
    [ "$(in_ns psql -h 127.0.1.1 -p 5432 -U postgres -qtAXc "SELECT sync_state FROM pg_stat_replication")" = sync ] && break
    sleep 0.1
done
[ "$(in_ns psql -h 127.0.1.1 -p 5432 -U postgres -qtAXc "SELECT sync_state FROM pg_stat_replication")" = sync ] ||
    die "the standby did not become synchronous (see $PG/standby.log)"

# --- The servers: stateless; each reaches whichever cluster accepts writes.
head -c 32 /dev/urandom | od -An -tx1 | tr -d ' \n' >"$WORK/payload.key"
chmod 600 "$WORK/payload.key"
start_server() {
    local i=$1
    local db="postgresql://postgres@127.0.1.$i:5432,127.0.2.$i:5433/trayfall?target_session_attrs=read-write"
    db+="&connect_timeout=2&tcp_user_timeout=3000&keepalives_idle=2&keepalives_interval=1&keepalives_count=2"
    # Started by `ip netns exec` itself (it becomes the server), so that $! is the server's own id.
    # A test rig: its automatic players pass levels at once and sign up many accounts from one
    # address; HAProxy in front names the client.
    ip netns exec "$NS" "$BIN/trayfall-server" --listen "127.0.0.1:810$i" --db "$db" \
        --payload-key-file "$WORK/payload.key" --access-log "" --allow-fast-play --register-rate 0 \
        --trusted-proxy 127.0.0.1 >>"$WORK/server$i.log" 2>&1 &
    SERVER_PID[$i]=$!
    disown "$!" # its SIGKILL is the drill's, not news
}
healthy() { # healthy PORT: /ready answers 200 (the database takes a write)
    in_ns bash -c "exec 3<>/dev/tcp/127.0.0.1/$1 && printf 'GET /ready HTTP/1.1\r\nHost: d\r\nConnection: close\r\n\r\n' >&3 &&
        head -c 12 <&3 | grep -q ' 200'" 2>/dev/null
}
wait_healthy() {
    for _ in $(seq 200); do healthy "$1" && return 0; sleep 0.05; done
    die "the server on port $1 did not become healthy (see $WORK/server*.log)"
}
for i in 1 2 3; do start_server "$i"; wait_healthy "810$i"; done

# The players' accounts, each with energy for the whole drill (a level start spends one).
in_ns "$BIN/trayfall-load" --target http://127.0.0.1:8101 --payload-key-file "$WORK/payload.key" \
    --accounts "$WORK/accounts" --register "$PLAYERS" >"$WORK/register.out"
sql -c "INSERT INTO ledger (account_id, kind, amount, reason, at_ms) SELECT id, 'strength', 1000000, 'drill', 0 FROM accounts"

# --- HAProxy in front of the first N servers.
start_haproxy() {
    local n=$1 cfg="$WORK/haproxy-$1.cfg"
    cat >"$cfg" <<EOF
global
    maxconn 8000
defaults
    mode http
    timeout connect 1s
    timeout client 30s
    timeout server 5s
    timeout http-keep-alive 10s
    # Only a request that never reached a server is sent to another (retry-on conn-failure).
    retries 2
    option redispatch
    option forwardfor
frontend api
    bind 127.0.0.1:8080
    default_backend servers
backend servers
    balance leastconn
    option httpchk GET /ready
    http-check expect status 200
    default-server inter 500ms fall 2 rise 2
EOF
    for i in $(seq "$n"); do echo "    server s$i 127.0.0.1:810$i check" >>"$cfg"; done
    if [ -n "$HAPROXY_PID" ]; then
        kill "$HAPROXY_PID"
        wait "$HAPROXY_PID" 2>/dev/null || true
    fi
    ip netns exec "$NS" haproxy -db -f "$cfg" >>"$WORK/haproxy.log" 2>&1 &
    HAPROXY_PID=$!
    for _ in $(seq 100); do
        in_ns bash -c "exec 3<>/dev/tcp/127.0.0.1/8080" 2>/dev/null && return 0
        sleep 0.05
    done
    die "HAProxy did not start (see $WORK/haproxy.log)"
}

# run_load NAME SECONDS: players through HAProxy; their tally goes to the drill's record.
run_load() {
    in_ns "$BIN/trayfall-load" --target http://127.0.0.1:8080 --accounts "$WORK/accounts" --rate "$RATE" \
        --seconds "$2" --payload-key-file "$WORK/payload.key" --samples "$WORK/$1.samples" --report "$WORK/$1.tally" \
        >"$WORK/$1.out"
    cat "$WORK/$1.tally" >>"$WORK/all.tally"
}
per_second() { # answers a second over a run's samples (tenths of a second), its first second left out
    awk '$1 > 1 { sum += $2; n++ } END { printf "%.0f", n ? 10 * sum / n : 0 }' "$WORK/$1.samples"
}

declare -A THROUGHPUT=()
for n in 1 2 3; do
    start_haproxy "$n"
    run_load "servers$n" "$PHASE_SECONDS"
    THROUGHPUT[$n]=$(per_second "servers$n")
done

# --- The faults.
cut_on() {
    in_ns nft -f - <<EOF
table inet drill {
    chain output {
        type filter hook output priority 0;
        ip daddr { 127.0.1.$1, 127.0.2.$1 } tcp dport { 5432, 5433 } drop
        ip saddr { 127.0.1.$1, 127.0.2.$1 } tcp sport { 5432, 5433 } drop
    }
}
EOF
}
cut_off() { in_ns nft delete table inet drill; }
fault_kill() { kill -9 "${SERVER_PID[2]}"; sleep 3; start_server 2; }
fault_cut() { cut_on 3; sleep 10; cut_off; }
fault_failover() {
    pg_ctl_as -D "$PG/primary" -m immediate -w stop >/dev/null
    pg_ctl_as -D "$PG/standby" -w promote >/dev/null
    PRIMARY_AT=(-h 127.0.2.1 -p 5433)
}

# The checks, against the ledger, of every tally so far: "" when all hold, else what failed.
check_ledger() {
    sql <<EOF
CREATE TEMP TABLE runs (account_id BIGINT, passes INT, passes_unknown INT, spins INT, spins_unknown INT);
\copy runs FROM '$WORK/all.tally' CSV
CREATE TEMP TABLE tally AS SELECT account_id, SUM(passes) AS passes, SUM(passes_unknown) AS passes_unknown,
    SUM(spins) AS spins, SUM(spins_unknown) AS spins_unknown FROM runs GROUP BY account_id;
WITH paid AS (SELECT account_id, COUNT(*) FILTER (WHERE reason = 'level_reward') AS passes,
                     COUNT(*) FILTER (WHERE reason = 'wheel') AS spins
              FROM ledger GROUP BY account_id)
SELECT 'account ' || t.account_id || ': ' || COALESCE(p.passes, 0) || ' passes in the ledger, '
       || t.passes || ' acknowledged, ' || t.passes_unknown || ' unknown'
FROM tally t LEFT JOIN paid p USING (account_id)
WHERE COALESCE(p.passes, 0) < t.passes OR COALESCE(p.passes, 0) > t.passes + t.passes_unknown
   OR COALESCE(p.spins, 0) < t.spins OR COALESCE(p.spins, 0) > t.spins + t.spins_unknown;
-- Paid twice: a reward row without its level (or its claimed spin) to show for it.
SELECT 'account ' || a.id || ' paid twice: level ' || a.level || ', ' || COALESCE(p.passes, 0) || ' level rewards, '
       || a.spins_claimed || ' spins claimed, ' || COALESCE(p.spins, 0) || ' wheel rewards'
FROM accounts a LEFT JOIN (SELECT account_id, COUNT(*) FILTER (WHERE reason = 'level_reward') AS passes,
                                  COUNT(*) FILTER (WHERE reason = 'wheel') AS spins
                           FROM ledger GROUP BY account_id) p ON p.account_id = a.id
WHERE a.level <> 1 + COALESCE(p.passes, 0) OR a.spins_claimed <> COALESCE(p.spins, 0);
SELECT 'account ' || COALESCE(l.account_id, b.account_id) || ' ' || COALESCE(l.kind, b.kind) || ': ledger '
       || COALESCE(l.sum::TEXT, 'none') || ', balance ' || COALESCE(b.amount::TEXT, 'none')
FROM (SELECT account_id, kind, SUM(amount) AS sum FROM ledger GROUP BY account_id, kind) l
FULL JOIN balances b ON b.account_id = l.account_id AND b.kind = l.kind
WHERE l.sum IS DISTINCT FROM b.amount;
EOF
}
# The gap: seconds after the fault (in tenths) under 80 % of the throughput before it, until the
# first tenth that reaches it again.
gap_of() {
    awk -v at="$FAULT_AT" '
        $1 > 3 && $1 <= at { base += $2; n++ }
        $1 > at && !done { if (n && $2 >= 0.8 * base / n) done = 1; else gap++ }
        END { if (done) printf "%.1f\n", gap / 10; else print "never" }' "$WORK/$1.samples"
}

FAILED=0
declare -A GAP=() ACKED=() UNKNOWN=() CHECKS=()
start_haproxy 3
for fault in kill cut failover; do
    run_load "$fault" "$FAULT_SECONDS" &
    load=$!
    sleep "$FAULT_AT"
    "fault_$fault"
    wait "$load"
    GAP[$fault]=$(gap_of "$fault")
    ACKED[$fault]=$(awk -F, '{ s += $2 } END { print s + 0 }' "$WORK/$fault.tally")
    UNKNOWN[$fault]=$(awk -F, '{ s += $3 } END { print s + 0 }' "$WORK/$fault.tally")
    problems=$(check_ledger)
    if [ -z "$problems" ]; then
        CHECKS[$fault]=ok
    else
        CHECKS[$fault]="FAILED"
        FAILED=1
        echo "$problems" | head -20 | sed "s/^/scale-drill: $fault: /" >&2
    fi
    if [ "${GAP[$fault]}" = never ] || awk -v g="${GAP[$fault]}" 'BEGIN { exit !(g > 10) }'; then FAILED=1; fi
done

cores=$(nproc)
echo
echo "Scale-out drill on $cores cores, $PLAYERS players at up to $RATE requests a second each, through HAProxy"
printf '%-28s %12s\n' "servers" "answers/s"
for n in 1 2 3; do printf '%-28s %12s\n' "$n" "${THROUGHPUT[$n]}"; done
printf '%-28s %12s\n' "3 servers / 1" "$(awk -v a="${THROUGHPUT[3]}" -v b="${THROUGHPUT[1]}" 'BEGIN { printf "%.2f", b ? a / b : 0 }')"
echo
printf '%-28s %8s %10s %9s %8s\n' "fault" "gap s" "passes" "unknown" "ledger"
printf '%-28s %8s %10s %9s %8s\n' "kill -9 a server" "${GAP[kill]}" "${ACKED[kill]}" "${UNKNOWN[kill]}" "${CHECKS[kill]}"
printf '%-28s %8s %10s %9s %8s\n' "a server cut off the db 10 s" "${GAP[cut]}" "${ACKED[cut]}" "${UNKNOWN[cut]}" "${CHECKS[cut]}"
printf '%-28s %8s %10s %9s %8s\n' "primary stopped, promoted" "${GAP[failover]}" "${ACKED[failover]}" "${UNKNOWN[failover]}" "${CHECKS[failover]}"
[ "$FAILED" -eq 0 ] && echo "scale-drill: every check held" || echo "scale-drill: a check FAILED" >&2
exit "$FAILED"
