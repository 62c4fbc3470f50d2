#!/bin/sh
# Runs signin.mjs against a server binary: installs its one npm dependency (from the lockfile)
# into the work folder first. Exit 77 (skipped) when chromium, node or the package is missing.
# usage: run.sh SERVER_BINARY WORK_DIR [SCREENSHOT_DIR]
set -u
here=$(cd "$(dirname "$0")" && pwd)
server=$1
work=$2
shots=${3:-$work/screenshots}
chromium=${TOVI_CHROMIUM:-/usr/bin/chromium}
if [ ! -x "$chromium" ]; then echo "skipped: no chromium at $chromium (Debian package chromium)"; exit 77; fi
if ! command -v node >/dev/null 2>&1; then echo "skipped: no node"; exit 77; fi
mkdir -p "$work"
cp "$here/package.json" "$here/package-lock.json" "$here/signin.mjs" "$work/"
if ! cmp -s "$here/package-lock.json" "$work/node_modules/.package-lock.json.used" 2>/dev/null; then
  if ! (cd "$work" && timeout 120 npm ci --no-audit --no-fund --loglevel=error >/dev/null 2>&1); then
    echo "skipped: npm ci could not install puppeteer-core (offline?)"
    exit 77
  fi
  cp "$here/package-lock.json" "$work/node_modules/.package-lock.json.used"
fi
cd "$work" && exec timeout 90 node signin.mjs "$server" "$shots"
