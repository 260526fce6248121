#!/usr/bin/env bash
# Builds the token and runs it against the demo issuing server on loopback: the window where
# there is a display, the terminal otherwise. Extra arguments go to ravo (for example --text or
# --screen 480x800). The server stops when the token ends.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup.sh
cmake --preset default
cmake --build --preset default -j "$(nproc)"

data="${XDG_DATA_HOME:-$HOME/.local/share}/ravo-issuer"
mkdir -p "$data"
log=$(mktemp)
build/bin/ravo-issuer serve --bind 127.0.0.1 --port 0 --data "$data" >"$log" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -f "$log"' EXIT

port=""
for _ in $(seq 1 100); do
  port=$(sed -n 's/^listening on .*:\([0-9]*\)$/\1/p' "$log")
  [ -n "$port" ] && break
  kill -0 "$server" 2>/dev/null || { cat "$log" >&2; exit 1; }
  sleep 0.1
done
[ -n "$port" ] || { echo "run: the issuing server did not start" >&2; exit 1; }
echo "run: demo issuing server on 127.0.0.1:$port (data in $data)" >&2
echo "run: check a password with: build/bin/ravo-issuer verify --data $data --serial SN --otp DIGITS" >&2

set +e
build/bin/ravo --server "http://127.0.0.1:$port/RAVO/KeyExchangeServletV2" "$@"
status=$?
exit $status
