#!/usr/bin/env bash
# Our engine against the reference engine on one workload, measured in one run:
# 50,000 session-like records in bucket "sessions", then single-record commits,
# open+close, a full scan and 7-day range scans. Prints each row's time per
# operation for both engines and their ratio, and the single commit against the
# physical floor of a durable commit (two 4 KiB writes, each with fdatasync),
# measured by each side in turn with its commits. Single commits and the floor
# are medians over 200, the other rows medians over repetitions; of several
# rounds the best counts.
#
# Usage: bench/run_engine.sh [rounds] [build dir]
#   rounds     how many times each side runs (alternating); the best of them counts
#   build dir  a Release build directory (default: build-bench-engine)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
rounds="${1:-3}"
build="${2:-$root/build-bench-engine}"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPOMLY_BUILD_TESTS=OFF \
  -DPOMLY_COMPONENTS="internal/errors;store/engine;bench" >/dev/null
cmake --build "$build" --target engine_bench >/dev/null
(cd "$root/bench/engine_ref" &&
  GO111MODULE=off GOPATH=/usr/share/gocode GOCACHE="$build/gocache" GOFLAGS= \
    go build -o "$build/engine_ref" .)

tmp="$(mktemp -d "${TMPDIR:-/var/tmp}/pomly-bench.XXXXXX")"
trap 'rm -rf "$tmp"' EXIT
"$build/engine_ref" gen "$tmp/workload.txt"

for ((r = 0; r < rounds; r++)); do
  mkdir -p "$tmp/ours" "$tmp/ref"
  for phase in insert commit read; do
    # Start each phase with no dirty data of the previous one left to write.
    sync
    "$build/bench/engine_bench" "$tmp/workload.txt" "$tmp/ours" $phase 2>/dev/null | sed 's/^/ours /'
    sync
    "$build/engine_ref" run "$tmp/workload.txt" "$tmp/ref" $phase 2>/dev/null | sed 's/^/ref /'
  done
  rm -rf "$tmp/ours" "$tmp/ref"
done >"$tmp/results.txt"

awk '
  {
    t = $3 + 0; k = $1 " " $2
    if (!(k in best) || t < best[k]) best[k] = t
    # Each side prints its floor right after the commits it was paired with.
    if ($2 == "single_commit") commit[$1] = t
    if ($2 == "fsync_floor" && (!($1 in ratio) || commit[$1] / t < ratio[$1])) ratio[$1] = commit[$1] / t
  }
  END {
    n = split("insert_50k single_commit open_close full_scan range_7d", rows, " ")
    split(">=2x faster|not slower|not slower|not slower|not slower", goals, "|")
    printf "%-15s %12s %12s %10s  %s\n", "row", "ours µs", "ref µs", "ref/ours", "goal"
    for (i = 1; i <= n; i++) {
      o = best["ours " rows[i]]; f = best["ref " rows[i]]
      # fdatasync times drift by 10x within minutes here, so single commits
      # compare through the floor each side measured alongside them.
      r = rows[i] == "single_commit" ? ratio["ref"] / ratio["ours"] : f / o
      printf "%-15s %12.1f %12.1f %10.2f  %s\n", rows[i], o / 1000, f / 1000, r, goals[i]
    }
    printf "\n%-15s %12.1f %12.1f %10s  %s\n", "fsync_floor", best["ours fsync_floor"] / 1000,
           best["ref fsync_floor"] / 1000, "", "two 4 KiB writes, each with fdatasync"
    printf "%-15s %12.2f %12.2f %10s  %s\n", "commit/floor", ratio["ours"], ratio["ref"], "",
           "ours <= 1.2"
  }' "$tmp/results.txt"
