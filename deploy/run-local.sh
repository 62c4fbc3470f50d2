#!/usr/bin/env bash
# The load-balanced setup on one machine, for trying it out: a throwaway PostgreSQL cluster,
# three tovirunner-services instances on it (127.0.0.1:8787-8789) and nginx in front on
# 127.0.0.1:8080 (deploy/nginx.conf). Needs Debian's nginx and a release build. Ctrl-C stops
# everything and removes the cluster.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
server="${BUILD:-$root/build}/tovirunner-services"
[[ -x "$server" ]] || { echo "no $server: build first (./tools/build.sh release)" >&2; exit 1; }
command -v nginx >/dev/null || [[ -x /usr/sbin/nginx ]] || { echo "install Debian's nginx first" >&2; exit 1; }
nginx_bin="$(command -v nginx || echo /usr/sbin/nginx)"

tmp="$(mktemp -d /tmp/tovi-deploy.XXXXXX)"
chmod 755 "$tmp"  # the cluster's owner (not root) must reach its folder inside
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  "$root/tools/pg-test-cluster.sh" stop "$tmp/pg" || true
  rm -rf "$tmp"
}
trap cleanup EXIT INT TERM

url="$("$root/tools/pg-test-cluster.sh" start "$tmp/pg")"
for port in 8787 8788 8789; do
  "$server" --listen "127.0.0.1:$port" --db "$url" --data "$tmp/data-$port" 2>"$tmp/server-$port.log" &
  pids+=("$!")
done
mkdir -p "$tmp/nginx/logs" "$tmp/nginx/tmp"
"$nginx_bin" -p "$tmp/nginx" -c "$root/deploy/nginx.conf" -g 'daemon off;' &
pids+=("$!")
for _ in $(seq 50); do
  curl -fsS http://127.0.0.1:8080/health >/dev/null 2>&1 && break
  sleep 0.1
done
echo "nginx on http://127.0.0.1:8080 in front of 127.0.0.1:8787-8789, one PostgreSQL at $tmp/pg"
echo "logs: $tmp/server-*.log, $tmp/nginx/logs/access.log; Ctrl-C stops it all"
wait
