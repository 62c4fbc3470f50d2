#!/usr/bin/env bash
# Installs what is missing, builds the online services' server and starts it in the
# foreground. Arguments go to tovirunner-services, for example:
#   ./tools/services.sh                                   127.0.0.1:8787, SQLite in the data folder
#   ./tools/services.sh --listen 0.0.0.0:8787 --operator-password-file ~/.tovi-operator
#   ./tools/services.sh --db postgresql://tovi@localhost/tovi
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/tools/install-deps.sh"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build" --target tovirunner-services -j "$(nproc)"
exec "$root/build/tovirunner-services" "$@"
