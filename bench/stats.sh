#!/usr/bin/env bash
# Statistics as whole processes, measured in one run, on a file of ten years of
# history (50,000 sessions of one to four stretches, with tags) written by the
# reference engine:
#   - pomly stats --json for all-time, 365 days and 7 days against stats_ref
#     (Go: the reference engine, the same open and range scan, encoding/json
#     decode, the aggregation stepping minute by minute, encoding/json encode);
#   - pomly stats --summary for 7 days (the terminal report at 80 columns);
#   - the 7-day document with a goal no day meets (a streak read back one
#     month, not ten years);
#   - against pomly --version (the start-up floor).
# Both sides must print the same bytes. Prints mean wall time, CPU time and
# peak RSS of each, and the ratios.
# Usage: bench/stats.sh [runs] [build dir]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
runs="${1:-20}"
build="${2:-$root/build-bench-stats}"

. "$root/bench/history.sh"
bench_history stats_ref
size_kib=$(($(stat -c %s "$db") / 1024))

# Both sides must print the same document, byte for byte.
for period in all-time 365days 7days; do
  # Without the goal and the streak, which the reference leaves out.
  "$pomly" stats --json --period "$period" |
    sed -E 's/,"daily_goal":(null|\{[^{}]*\}),"streak":[0-9]+\}$/}/' >"$tmp/ours.json"
  "$ref" stats "$period" "$db" >"$tmp/ref.json"
  cmp -s "$tmp/ours.json" "$tmp/ref.json" || { echo "the $period documents differ" >&2; exit 1; }
done

measure() { "$tmp/proc_time" "$runs" "$@"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN{printf "%.2f", a/b}'; }
ref_runs=$(((runs + 4) / 5))
read -r all all_cpu all_rss < <(measure "$pomly" stats --json --period all-time)
read -r ref_all ref_all_cpu ref_all_rss < <("$tmp/proc_time" "$ref_runs" "$ref" stats all-time "$db")
read -r year year_cpu year_rss < <(measure "$pomly" stats --json --period 365days)
read -r ref_year ref_year_cpu ref_year_rss < <("$tmp/proc_time" "$ref_runs" "$ref" stats 365days "$db")
read -r week week_cpu week_rss < <(measure "$pomly" stats --json --period 7days)
read -r ref_week ref_week_cpu ref_week_rss < <(measure "$ref" stats 7days "$db")
# The history has work on every day, so the document's streak spans ten years
# and is read back through all of them; with a goal no day meets, it ends in
# the first month read.
read -r short short_cpu short_rss < <(measure "$pomly" stats --json --period 7days --daily-goal 99)
read -r summary summary_cpu summary_rss < <(COLUMNS=80 measure "$pomly" stats --summary --period 7days)
read -r version version_cpu version_rss < <(measure "$pomly" --version)

printf '%-44s %10s %10s %10s\n' "process ($runs runs, stats_ref all/365: $ref_runs)" "wall µs" "CPU µs" "peak KiB"
row() { printf '%-44s %10.0f %10.0f %10d\n' "$@"; }
row "pomly stats --json --period all-time" "$all" "$all_cpu" "$all_rss"
row "stats_ref stats all-time" "$ref_all" "$ref_all_cpu" "$ref_all_rss"
row "pomly stats --json --period 365days" "$year" "$year_cpu" "$year_rss"
row "stats_ref stats 365days" "$ref_year" "$ref_year_cpu" "$ref_year_rss"
row "pomly stats --json --period 7days" "$week" "$week_cpu" "$week_rss"
row "stats_ref stats 7days" "$ref_week" "$ref_week_cpu" "$ref_week_rss"
row "  the same, streak of 0 days (--daily-goal 99)" "$short" "$short_cpu" "$short_rss"
row "pomly stats --summary --period 7days" "$summary" "$summary_cpu" "$summary_rss"
row "pomly --version" "$version" "$version_cpu" "$version_rss"
echo
echo "all-time: stats_ref / pomly = $(ratio "$ref_all" "$all")x wall," \
  "$(ratio "$ref_all_cpu" "$all_cpu")x CPU (goal >= 10x; and under 50 ms wall when idle)"
echo "365 days: stats_ref / pomly = $(ratio "$ref_year" "$year")x wall"
echo "7 days:   stats_ref / pomly = $(ratio "$ref_week" "$week")x wall;" \
  "pomly / pomly --version = $(ratio "$week" "$version")x with the ten-year streak," \
  "$(ratio "$short" "$version")x with a streak of 0 days (goal <= 2x)"
echo "7-day summary: pomly / pomly --version = $(ratio "$summary" "$version")x wall," \
  "$(ratio "$summary_cpu" "$version_cpu")x CPU (goal <= 2x)"
echo "all-time peak RSS / file size = $(ratio "$all_rss" "$size_kib")x (file $size_kib KiB; goal < 2x)"
