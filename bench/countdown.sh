#!/usr/bin/env bash
# Cost of a running countdown as a whole process: one minute of a work session
# (no sound, no notification), ended by an interrupt at 60 s, which stores the
# session. Prints wall time, CPU time (user + system) and peak RSS, measured in
# one run. Goals: under 60 ms of CPU per minute (0.1% of a core), under 8 MB.
# Usage: bench/countdown.sh [seconds] [build dir]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
secs="${1:-60}"
build="${2:-$root/build-bench}"
if [ ! -x "$build/cmd/pomly/pomly" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPOMLY_BUILD_TESTS=OFF >/dev/null
  cmake --build "$build" --target pomly >/dev/null
fi
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
gcc -O2 -o "$tmp/proc_time" "$root/bench/proc_time.c"
export HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/.config" XDG_DATA_HOME="$tmp/home/.local/share"
export SDL_AUDIODRIVER=dummy TZ="${TZ:-Europe/Berlin}"
mkdir -p "$XDG_CONFIG_HOME/pomly"
cat >"$XDG_CONFIG_HOME/pomly/config.yml" <<'YAML'
work_duration: 30m
long_break_interval: 4
notify: false
sound: ""
YAML

# timeout sends SIGINT after the given time; its usage figures include the
# pomly process it waited for.
read -r wall cpu rss < <("$tmp/proc_time" 1 timeout -s INT "$secs" "$build/cmd/pomly/pomly" </dev/null)
printf 'countdown of %s s: wall %.0f ms, CPU %.1f ms (%.3f%% of a core), peak RSS %d KiB\n' \
  "$secs" "$(awk -v w="$wall" 'BEGIN{print w/1000}')" "$(awk -v c="$cpu" 'BEGIN{print c/1000}')" \
  "$(awk -v c="$cpu" -v s="$secs" 'BEGIN{print c/1e6/s*100}')" "$rss"
sessions=$(grep -c '"msg":"syncing in-progress session to db"' "$XDG_DATA_HOME/pomly/log/pomly.log" || true)
echo "in-progress writes logged (snapshots + interrupt): $sessions"
