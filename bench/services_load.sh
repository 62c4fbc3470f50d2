#!/usr/bin/env bash
# Load benchmark of tovirunner-services (not run by CI): seeds a million players, then drives
# the game's mix (80% top 10, 10% own place, 10% score submissions, half of them improvements)
# over keep-alive connections, on SQLite and on PostgreSQL, with the server (and PostgreSQL)
# pinned to two cores and the load generator on others; then redis-benchmark doing ZADD and
# ZREVRANGE 0 9 on the same two cores, the reference of an in-memory sorted set.
#
#   bench/services_load.sh            (after ./tools/build.sh release)
# Settings (environment): BUILD (build folder, default build/), PLAYERS (1000000),
# SECONDS_PER_RUN (20), CONNECTIONS (32), THREADS (server threads, 8), SERVER_CORES (0,1),
# LOAD_CORES (2-5), PG_DURABLE (1: PostgreSQL flushes to disk as shipped; 0: no flushes).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD:-$root/build}"
players="${PLAYERS:-1000000}"
seconds="${SECONDS_PER_RUN:-20}"
connections="${CONNECTIONS:-32}"
threads="${THREADS:-8}"
server_cores="${SERVER_CORES:-0,1}"
load_cores="${LOAD_CORES:-2-5}"
export PG_DURABLE="${PG_DURABLE:-1}"

load="$build/tovi_services_load"
[[ -x "$load" ]] || { echo "no $load: build first (./tools/build.sh release)" >&2; exit 1; }
tmp="$(mktemp -d /tmp/tovi-load.XXXXXX)"
chmod 755 "$tmp"  # the cluster's owner (not root) must reach its folder inside
server_pid=""
redis_pid=""
cleanup() {
  [[ -n "$server_pid" ]] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null || true
  [[ -n "$redis_pid" ]] && kill "$redis_pid" 2>/dev/null && wait "$redis_pid" 2>/dev/null || true
  [[ -d "$tmp/pg" ]] && "$root/tools/pg-test-cluster.sh" stop "$tmp/pg" || true
  rm -rf "$tmp"
}
trap cleanup EXIT

echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg); server on cores $server_cores, load on $load_cores"

run() {  # run LABEL DB-ADDRESS
  local label="$1" address="$2"
  "$load" seed --db "$address" --players "$players"
  rm -f "$tmp/port"
  taskset -c "$server_cores" "$load" serve --db "$address" --threads "$threads" --port-file "$tmp/port" \
    --request-log on 2>"$tmp/$label-server.log" &
  server_pid=$!
  for _ in $(seq 100); do [[ -s "$tmp/port" ]] && break; sleep 0.1; done
  [[ -s "$tmp/port" ]] || { echo "the server did not start:"; cat "$tmp/$label-server.log"; exit 1; }
  taskset -c "$load_cores" "$load" drive --port "$(cat "$tmp/port")" --players "$players" \
    --connections "$connections" --seconds "$seconds" --label "$label" || true
  kill "$server_pid"; wait "$server_pid" 2>/dev/null || true
  server_pid=""
}

run sqlite "sqlite:$tmp/services.db"

# PostgreSQL's own processes inherit the two cores from the pinned pg_ctl.
url="$(taskset -c "$server_cores" "$root/tools/pg-test-cluster.sh" start "$tmp/pg")"
run postgresql "$url"
# The same with commits acknowledged before their disk flush (the server's sessions ask for it;
# a crash of the machine may lose the last moments of writes, never consistency).
run postgresql-async-commit "$url&options=-csynchronous_commit%3Doff"
"$root/tools/pg-test-cluster.sh" stop "$tmp/pg"

if command -v redis-server >/dev/null && command -v redis-benchmark >/dev/null; then
  taskset -c "$server_cores" redis-server --port 0 --unixsocket "$tmp/redis.sock" --save '' --appendonly no \
    >"$tmp/redis.log" 2>&1 &
  redis_pid=$!
  for _ in $(seq 50); do [[ -S "$tmp/redis.sock" ]] && break; sleep 0.1; done
  # -q still draws progress with carriage returns: keep the summary line only.
  bench() { taskset -c "$load_cores" redis-benchmark -s "$tmp/redis.sock" "$@" 2>&1 | tr '\r' '\n' | grep 'per second' || true; }
  bench -q -n "$players" -r "$players" -c 50 -P 32 ZADD lb __rand_int__ p:__rand_int__ >/dev/null
  echo "redis (in-memory sorted set, $connections connections, no pipelining):"
  bench -q -n 400000 -r "$players" -c "$connections" ZADD lb __rand_int__ p:__rand_int__
  bench -q -n 400000 -c "$connections" ZREVRANGE lb 0 9 WITHSCORES
else
  echo "redis-benchmark not found: install Debian's redis-server and redis-tools for the reference figures"
fi
