#!/usr/bin/env bash
# Start-up cost of pomly as a whole process against the process floor (a static
# C hello-world), measured in one run. Usage: bench/startup.sh [runs] [build dir]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
runs="${1:-300}"
build="${2:-$root/build-bench}"
if [ ! -x "$build/cmd/pomly/pomly" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPOMLY_BUILD_TESTS=OFF >/dev/null
  cmake --build "$build" --target pomly >/dev/null
fi
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
gcc -O2 -o "$tmp/proc_time" "$root/bench/proc_time.c"
gcc -O2 -static -o "$tmp/hello" "$root/bench/hello.c"
export HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/.config" XDG_DATA_HOME="$tmp/home/.local/share"
mkdir -p "$HOME"

measure() { "$tmp/proc_time" "$runs" "$@"; }
read -r floor _ _ < <(measure "$tmp/hello")
printf '%-28s %10s %8s\n' "command" "mean µs" "ratio"
printf '%-28s %10.1f %8s\n' "hello (static C)" "$floor" "1.00"
for args in "--version" "help"; do
  # shellcheck disable=SC2086
  read -r t _ _ < <(measure "$build/cmd/pomly/pomly" $args)
  printf '%-28s %10.1f %8.2f\n' "pomly $args" "$t" "$(awk -v a="$t" -v b="$floor" 'BEGIN{print a/b}')"
done
