#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The same load on any build of `ravo-issuer serve`, so that an old and a new server compare:
#   bench/issuer-load.sh PATH/TO/ravo-issuer [PATH/TO/ravo_issuer_load]
# Each scenario gets a fresh server (plain HTTP for hellos and issue, https for trickle) in a temp
# folder, on a loopback port the system picks; its peak memory is read just before SIGTERM. The
# details come first, then one summary block. Takes about two minutes.
set -euo pipefail

if [[ $# -lt 1 || ! -x $1 ]]; then
  echo "usage: $0 PATH/TO/ravo-issuer [PATH/TO/ravo_issuer_load]" >&2
  exit 2
fi
issuer=$(realpath "$1")
load=$(realpath "${2:-$(dirname "$0")/../build/bin/ravo_issuer_load}")
work=$(mktemp -d /tmp/ravo-issuer-load-XXXXXX)
started=()

cleanup() {
  for pid in "${started[@]}"; do
    kill -KILL "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# A process that has exited but is not yet reaped is a zombie; either way it is no longer serving.
ended() {
  local state
  state=$(cut -d' ' -f3 "/proc/$1/stat" 2>/dev/null) || return 0
  [[ -z $state || $state == Z ]]
}

# Starts a server; sets server_pid and server_port, or fails after 20 s without its
# "listening on" line.
start_server() {
  local name=$1
  shift
  mkdir -p "$work/$name"
  "$issuer" serve --bind 127.0.0.1 --port 0 --data "$work/$name/data" "$@" \
    >"$work/$name/out" 2>"$work/$name/log" &
  server_pid=$!
  started+=("$server_pid")
  server_port=
  for _ in $(seq 200); do
    server_port=$(sed -n 's/^listening on .*:\([0-9][0-9]*\)$/\1/p' "$work/$name/out")
    [[ -n $server_port ]] && return 0
    ended "$server_pid" && break
    sleep 0.1
  done
  echo "$name: the server did not start:" >&2
  cat "$work/$name/out" "$work/$name/log" >&2
  exit 1
}

peak_kb() { awk '/^VmHWM:/ {print $2}' "/proc/$1/status"; }

# SIGTERM and the time until the process is gone (killed after 60 s); sets stop_ms and stop_rc.
stop_server() {
  local pid=$1 start
  start=$(now_ms)
  kill -TERM "$pid"
  for _ in $(seq 6000); do
    ended "$pid" && break
    sleep 0.01
  done
  stop_ms=$(($(now_ms) - start))
  if ! ended "$pid"; then
    kill -KILL "$pid"
    stop_ms="over60000(killed)"
  fi
  stop_rc=0
  wait "$pid" || stop_rc=$?
}

# The server's own account: its per-request results, and any other line, which is worth seeing.
log_summary() {
  local log=$work/$1/log results other
  results=$(grep -o ' result=[^ ]*' "$log" | sort | uniq -c |
    awk '{printf "%s%s:%s", sep, substr($2, 8), $1; sep = ","}' || true)
  other=$(grep -cv ' result=' "$log" || true)
  echo "$1 server_log results=${results:-none} other_lines=$other"
  grep -v ' result=' "$log" | sort | uniq -c | sort -rn | head -5 | sed "s/^/$1 server_log: /" ||
    true
}

echo "issuer=$issuer sha256=$(sha256sum "$issuer" | cut -c1-16) cpus=$(nproc)" \
  "date=$(date -u +%Y-%m-%dT%H:%M:%SZ)"

# --- hellos ---
start_server hellos
"$load" hellos --port "$server_port" | tee "$work/hellos.txt"
hellos_peak=$(peak_kb "$server_pid")
stop_server "$server_pid"
echo "hellos sigterm_ms=$stop_ms exit=$stop_rc"
log_summary hellos

# --- issue ---
start_server issue
"$load" issue --port "$server_port" | tee "$work/issue.txt"
issue_peak=$(peak_kb "$server_pid")
stop_server "$server_pid"
echo "issue sigterm_ms=$stop_ms exit=$stop_rc"
log_summary issue

# --- trickle, over TLS ---
(
  umask 077
  openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/tls.key" -out "$work/tls.crt" \
    -days 2 -subj /CN=localhost -addext "subjectAltName=DNS:localhost,IP:127.0.0.1" 2>/dev/null
)
chmod 600 "$work/tls.key"
start_server trickle --tls-cert "$work/tls.crt" --tls-key "$work/tls.key"
tls_pid=$server_pid
"$load" trickle --port "$server_port" >"$work/trickle.txt" &
load_pid=$!
started+=("$load_pid")
# The tool prints its https line while the trickle still holds: the server is stopped then.
for _ in $(seq 900); do
  grep -q '^trickle https_ms=' "$work/trickle.txt" && break
  ended "$load_pid" && break
  sleep 0.1
done
trickle_peak=$(peak_kb "$tls_pid")
trickling=no
ended "$load_pid" || trickling=yes
stop_server "$tls_pid"
trickle_stop_ms=$stop_ms
trickle_stop_rc=$stop_rc
for _ in $(seq 700); do
  ended "$load_pid" && break
  sleep 0.1
done
ended "$load_pid" || kill -INT "$load_pid"
wait "$load_pid" || true
cat "$work/trickle.txt"
echo "trickle sigterm_ms=$trickle_stop_ms exit=$trickle_stop_rc trickle_holding_at_sigterm=$trickling"
log_summary trickle

field() { grep -o "\b$2=[^ ]*" "$work/$1.txt" | head -1 | cut -d= -f2; }
max_peak=$(printf '%s\n' "$hellos_peak" "$issue_peak" "$trickle_peak" | sort -n | tail -1)
cat <<EOF

== ravo-issuer load summary ($issuer) ==
trickle https_median_ms=$(field trickle https_median_ms) https_ms=$(field trickle https_ms) sigterm_ms=$trickle_stop_ms holding_at_sigterm=$trickling
hellos first2000_per_s=$(field hellos first2000_per_s) last2000_per_s=$(field hellos last2000_per_s) refused=$(field hellos refused) unanswered=$(field hellos unanswered)
issue n=$(field issue n) per_s=$(field issue per_s) p50_ms=$(field issue p50_ms) p99_ms=$(field issue p99_ms) failed=$(field issue failed)
peak_rss_kb=$max_peak (hellos=$hellos_peak issue=$issue_peak trickle=$trickle_peak)
EOF
