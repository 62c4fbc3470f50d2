#!/usr/bin/env bash
# A throwaway PostgreSQL cluster for tests and benchmarks, from Debian's postgresql package:
# initdb into a folder, served only on a unix socket inside that folder (no TCP port), as an
# unprivileged user when run as root (initdb refuses root).
#
#   pg-test-cluster.sh run [--] CMD ARGS...   start a cluster in a temporary folder, run CMD
#                                             with TOVI_PG_URL set to it, stop it, remove it,
#                                             exit with CMD's status
#   pg-test-cluster.sh start DIR              start one in DIR (made if missing); prints the URL
#   pg-test-cluster.sh stop DIR               stop it (the folder stays)
#
# Tests run with fsync off (a test cluster holds nothing worth a disk flush); PG_DURABLE=1
# keeps PostgreSQL's defaults, for benchmarks.
set -euo pipefail

die() { echo "pg-test-cluster: $*" >&2; exit 1; }

bindir() {
  local dir
  dir="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)"
  [[ -n "$dir" && -x "$dir/initdb" ]] || die "PostgreSQL is not installed (Debian package postgresql)"
  echo "$dir"
}

# Runs a command as the cluster's owner: ourselves, or an unprivileged user when we are root.
owner=""
as_owner() {
  if [[ -z "$owner" ]]; then "$@"; else runuser -u "$owner" -- "$@"; fi
}
pick_owner() {
  if [[ $(id -u) -eq 0 ]]; then
    if id postgres >/dev/null 2>&1; then owner=postgres; else owner=nobody; fi
  fi
}

url_of() { echo "postgresql:///postgres?host=$1&user=postgres"; }

start() {
  local dir="$1" bin settings
  bin="$(bindir)"
  pick_owner
  mkdir -p "$dir"
  dir="$(cd "$dir" && pwd)"
  if [[ -n "$owner" ]]; then chown "$owner" "$dir"; fi
  chmod 700 "$dir"
  as_owner test -w "$dir" || die "$owner cannot write to $dir: every folder above it must be open to $owner"
  if [[ ! -f "$dir/data/PG_VERSION" ]]; then
    as_owner "$bin/initdb" -D "$dir/data" -U postgres --auth=trust -E UTF8 --no-locale >"$dir/initdb.log" 2>&1 ||
      die "initdb failed; see $dir/initdb.log"
  fi
  settings="-c listen_addresses='' -c unix_socket_directories='$dir' -c max_connections=300"
  if [[ "${PG_DURABLE:-0}" != 1 ]]; then
    settings+=" -c fsync=off -c synchronous_commit=off -c full_page_writes=off"
  fi
  as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -o "$settings" -w -t 60 start >/dev/null ||
    die "the cluster did not start; see $dir/server.log"
  url_of "$dir"
}

stop() {
  local dir="$1" bin
  bin="$(bindir)"
  pick_owner
  [[ -f "$dir/data/postmaster.pid" ]] || return 0
  as_owner "$bin/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null || true
}

case "${1:-}" in
  start) [[ $# -eq 2 ]] || die "usage: pg-test-cluster.sh start DIR"; start "$2" ;;
  stop)  [[ $# -eq 2 ]] || die "usage: pg-test-cluster.sh stop DIR"; stop "$2" ;;
  run)
    shift
    [[ "${1:-}" == "--" ]] && shift
    [[ $# -ge 1 ]] || die "usage: pg-test-cluster.sh run [--] CMD ARGS..."
    dir="$(mktemp -d /tmp/tovi-pg.XXXXXX)"
    cleanup() { stop "$dir"; rm -rf "$dir"; }
    trap cleanup EXIT
    url="$(start "$dir")"
    echo "pg-test-cluster: PostgreSQL for this run at $dir" >&2
    set +e
    TOVI_PG_URL="$url" "$@"
    status=$?
    set -e
    exit "$status"
    ;;
  *) die "usage: pg-test-cluster.sh run [--] CMD ARGS... | start DIR | stop DIR" ;;
esac
