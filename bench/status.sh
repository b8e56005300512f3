#!/usr/bin/env bash
# `pomly status` as a whole process against the process floor (a static C
# hello-world), measured in one run: with no timer (the store opens at once)
# and while a timer counts down (the store is locked: status waits its 100 ms
# for the lock before it reads the status file).
# Usage: bench/status.sh [runs] [build dir]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
runs="${1:-100}"
build="${2:-$root/build-bench}"
if [ ! -x "$build/cmd/pomly/pomly" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPOMLY_BUILD_TESTS=OFF >/dev/null
  cmake --build "$build" --target pomly >/dev/null
fi
tmp="$(mktemp -d)"
timer_pid=""
cleanup() {
  if [ -n "$timer_pid" ]; then kill -INT "$timer_pid" 2>/dev/null || true; wait "$timer_pid" 2>/dev/null || true; fi
  rm -rf "$tmp"
}
trap cleanup EXIT
gcc -O2 -o "$tmp/proc_time" "$root/bench/proc_time.c"
gcc -O2 -static -o "$tmp/hello" "$root/bench/hello.c"
export HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/.config" XDG_DATA_HOME="$tmp/home/.local/share"
export SDL_AUDIODRIVER=dummy TZ="${TZ:-Europe/Berlin}"
mkdir -p "$XDG_CONFIG_HOME/pomly"
printf 'work_duration: 30m\nlong_break_interval: 4\nnotify: false\n' >"$XDG_CONFIG_HOME/pomly/config.yml"
pomly="$build/cmd/pomly/pomly"

measure() { "$tmp/proc_time" "$runs" "$@"; }
row() { printf '%-34s %10.1f %10.1f %8.2f\n' "$1" "$2" "$3" "$(awk -v a="$2" -v b="$floor" 'BEGIN{print a/b}')"; }
read -r floor floor_cpu _ < <(measure "$tmp/hello")
printf '%-34s %10s %10s %8s\n' "command" "mean µs" "CPU µs" "ratio"
row "hello (static C)" "$floor" "$floor_cpu"
read -r t c _ < <(measure "$pomly" status)
row "pomly status (no timer)" "$t" "$c"

"$pomly" </dev/null >/dev/null 2>&1 &
timer_pid=$!
for _ in $(seq 100); do [ -s "$XDG_DATA_HOME/pomly/status.json" ] && break; sleep 0.05; done
line="$("$pomly" status)"
echo "status line while counting down: $line"
read -r t c _ < <(measure "$pomly" status)
row "pomly status (counting down)" "$t" "$c"
