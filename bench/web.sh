#!/usr/bin/env bash
# The statistics page served over loopback, measured in one run on a file of
# ten years of history (50,000 sessions, written by the reference engine):
# the 7-day page ("/") and the all-time page ("/?start_time=1971-01-01"), each
# with 1 and 8 concurrent clients (wrk, keep-alive connections). Prints the
# median latency, requests per second and errors of each, and the goals.
# Usage: bench/web.sh [seconds per run] [build dir]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-5}"
build="${2:-$root/build-bench-web}"
command -v wrk >/dev/null || { echo "bench/web.sh needs wrk (scripts/setup installs it)" >&2; exit 1; }

if [ ! -x "$build/cmd/pomly/pomly" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPOMLY_BUILD_TESTS=OFF >/dev/null
  cmake --build "$build" --target pomly >/dev/null
fi
(cd "$root/bench/list_ref" &&
  GO111MODULE=off GOPATH=/usr/share/gocode GOCACHE="$build/gocache" GOFLAGS= \
    go build -o "$build/list_ref" .)

tmp="$(mktemp -d "${TMPDIR:-/var/tmp}/pomly-bench.XXXXXX")"
server=""
cleanup() {
  if [ -n "$server" ]; then kill -INT "$server" 2>/dev/null && wait "$server" || true; fi
  rm -rf "$tmp"
}
trap cleanup EXIT
export TZ=Europe/Berlin NO_COLOR=1
export HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/.config" XDG_DATA_HOME="$tmp/home/.local/share"
db="$XDG_DATA_HOME/pomly/pomly.db"
mkdir -p "$(dirname "$db")"
"$build/list_ref" gen "$db"

port="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
"$build/cmd/pomly/pomly" stats --port "$port" >"$tmp/server.out" &
server=$!
for _ in $(seq 100); do
  grep -q "starting server" "$tmp/server.out" && break
  sleep 0.1
done
base="http://127.0.0.1:$port"

# Both pages must be whole pages before they are timed.
for target in "/" "/?start_time=1971-01-01"; do
  size="$(curl -s -o "$tmp/page.html" -w '%{http_code} %{size_download}' "$base$target")"
  grep -q 'data-stats="{' "$tmp/page.html" || { echo "no page for $target: $size" >&2; exit 1; }
  echo "$target: HTTP ${size% *}, ${size#* } bytes"
done
echo

# The server's CPU time so far, in clock ticks (user + system).
ticks() { awk '{ print $14 + $15 }' "/proc/$server/stat"; }
hz="$(getconf CLK_TCK)"

# wrk's report: the 50% latency line (converted to ms), Requests/sec and any
# errors; and the server's CPU time per request, which a busy machine doesn't
# inflate the way it does wall-clock latency.
run() {
  local clients="$1" target="$2"
  local out before after
  before="$(ticks)"
  out="$(wrk --latency --timeout 30s -t "$clients" -c "$clients" -d "${seconds}s" "$base$target")"
  after="$(ticks)"
  local median rps errors cpu requests
  median="$(awk '$1 == "50%" {
      v = $2; u = v; sub(/[0-9.]+/, "", u); sub(/[a-z]+$/, "", v);
      if (u == "us") v /= 1000; else if (u == "s") v *= 1000; printf "%.2f", v }' <<<"$out")"
  rps="$(awk '/^Requests\/sec/ { printf "%.0f", $2 }' <<<"$out")"
  errors="$(awk '/Socket errors|Non-2xx/ { sub(/^ +/, ""); printf "%s; ", $0 }' <<<"$out")"
  requests="$(awk '/requests in/ { print $1 }' <<<"$out")"
  cpu="$(awk -v t="$((after - before))" -v hz="$hz" -v n="$requests" \
    'BEGIN { if (n > 0) printf "%.2f", t * 1000 / hz / n; else print "-" }')"
  printf '%-28s %8s %10s %11s %12s  %s\n' "$3" "$clients" "$median" "$cpu" "$rps" "${errors:-none}"
}
printf '%-28s %8s %10s %11s %12s  %s\n' "page ($seconds s per run)" "clients" "median ms" "CPU ms/req" \
  "requests/s" "errors"
run 1 "/" "7 days (/)"
run 8 "/" "7 days (/)"
run 1 "/?start_time=1971-01-01" "all time (start 1971-01-01)"
run 8 "/?start_time=1971-01-01" "all time (start 1971-01-01)"
echo
echo "machine load while measuring: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
echo "goals: 7-day page under 5 ms, all-time page under 100 ms (median, 1 client), no errors"
