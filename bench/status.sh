#!/usr/bin/env bash
# `pomly status` as a whole process against the process floor (a static C
# hello-world), measured in one run: with no timer (the store opens at once;
# the status bar forms then read the day's sessions from it and the daily
# goal from the settings file) and while a timer counts down (the store is
# locked: a status file whose session still runs answers at once).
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
# The floors of a program that loads shared libraries, as pomly must (sound and
# notifications are loaded when first needed): the same hello-world linked
# against the shared C library, and a C++ one linked as pomly is.
gcc -O2 -o "$tmp/hello_dynamic" "$root/bench/hello.c"
g++ -O2 -static-libstdc++ -static-libgcc -o "$tmp/hello_cpp" "$root/bench/hello.cc"
export HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/.config" XDG_DATA_HOME="$tmp/home/.local/share"
export SDL_AUDIODRIVER=dummy TZ="${TZ:-Europe/Berlin}"
mkdir -p "$XDG_CONFIG_HOME/pomly"
printf 'work_duration: 30m\nlong_break_interval: 4\nnotify: false\ndaily_goal: 8\n' >"$XDG_CONFIG_HOME/pomly/config.yml"
pomly="$build/cmd/pomly/pomly"
# A day with some work in it, for the status bar forms to count.
for ago in "4 hours ago" "3 hours ago" "2 hours ago"; do
  "$pomly" --since "$ago" </dev/null >/dev/null 2>&1
done
format='{label} {remaining} · {today} · {goal}'

measure() { "$tmp/proc_time" "$runs" "$@"; }
row() { printf '%-38s %10.1f %10.1f %8.2f\n' "$1" "$2" "$3" "$(awk -v a="$2" -v b="$floor" 'BEGIN{print a/b}')"; }
read -r floor floor_cpu _ < <(measure "$tmp/hello")
printf '%-38s %10s %10s %8s\n' "command" "mean µs" "CPU µs" "ratio"
row "hello (static C)" "$floor" "$floor_cpu"
read -r t c _ < <(measure "$tmp/hello_dynamic")
row "hello (C, shared C library)" "$t" "$c"
read -r t c _ < <(measure "$tmp/hello_cpp")
row "hello (C++, linked as pomly)" "$t" "$c"
read -r t c _ < <(measure "$pomly" status)
row "pomly status (no timer)" "$t" "$c"
if "$pomly" status --json >/dev/null 2>&1; then
  read -r t c _ < <(measure "$pomly" status --format "$format")
  row "pomly status --format (no timer)" "$t" "$c"
  read -r t c _ < <(measure "$pomly" status --json)
  row "pomly status --json (no timer)" "$t" "$c"
fi

"$pomly" </dev/null >/dev/null 2>&1 &
timer_pid=$!
for _ in $(seq 100); do [ -s "$XDG_DATA_HOME/pomly/status.json" ] && break; sleep 0.05; done
line="$("$pomly" status)"
echo "status line while counting down: $line"
read -r t c _ < <(measure "$pomly" status)
row "pomly status (counting down)" "$t" "$c"
if "$pomly" status --json >/dev/null 2>&1; then
  echo "status bar line while counting down: $("$pomly" status --format "$format")"
  read -r t c _ < <(measure "$pomly" status --format "$format")
  row "pomly status --format (counting down)" "$t" "$c"
  read -r t c _ < <(measure "$pomly" status --json)
  row "pomly status --json (counting down)" "$t" "$c"
fi
