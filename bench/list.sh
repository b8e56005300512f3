#!/usr/bin/env bash
# Listing sessions as whole processes, measured in one run, on a file of ten
# years of history (50,000 sessions) written by the reference engine:
#   - pomly list --json --period all-time against list_ref (Go: the reference
#     engine, the same open and range scan, encoding/json decode and encode;
#     also shown decoding only);
#   - pomly list --period 7days against pomly --version (the start-up floor).
# Prints mean wall time, CPU time and peak RSS of each, and the ratios.
# Usage: bench/list.sh [runs] [build dir]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
runs="${1:-20}"
build="${2:-$root/build-bench-list}"

. "$root/bench/history.sh"
bench_history list_ref

# Both sides must print the same sessions.
"$pomly" list --json --period all-time >"$tmp/ours.json"
"$ref" list "$db" >"$tmp/ref.json"
python3 - "$tmp/ours.json" "$tmp/ref.json" <<'PY'
import json, sys
ours, ref = (json.load(open(p)) for p in sys.argv[1:])
assert len(ours) == 50000, len(ours)
assert ours == ref, "the two listings differ"
PY

measure() { "$tmp/proc_time" "$runs" "$@"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN{printf "%.2f", a/b}'; }
read -r ours_all ours_all_cpu ours_all_rss < <(measure "$pomly" list --json --period all-time)
read -r ref_all ref_all_cpu ref_all_rss < <(measure "$ref" list "$db")
read -r ref_dec ref_dec_cpu ref_dec_rss < <(measure "$ref" list -decode-only "$db")
read -r ours_7d ours_7d_cpu ours_7d_rss < <(measure "$pomly" list --period 7days)
read -r version version_cpu version_rss < <(measure "$pomly" --version)

printf '%-40s %10s %10s %10s\n' "process ($runs runs each)" "wall µs" "CPU µs" "peak KiB"
row() { printf '%-40s %10.0f %10.0f %10d\n' "$@"; }
row "pomly list --json --period all-time" "$ours_all" "$ours_all_cpu" "$ours_all_rss"
row "list_ref list (decode + encode)" "$ref_all" "$ref_all_cpu" "$ref_all_rss"
row "list_ref list -decode-only" "$ref_dec" "$ref_dec_cpu" "$ref_dec_rss"
row "pomly list --period 7days" "$ours_7d" "$ours_7d_cpu" "$ours_7d_rss"
row "pomly --version" "$version" "$version_cpu" "$version_rss"
echo
echo "all-time JSON: list_ref / pomly = $(ratio "$ref_all" "$ours_all")x" \
  "(decode only: $(ratio "$ref_dec" "$ours_all")x; goal >= 3x)"
echo "7-day table: pomly list / pomly --version = $(ratio "$ours_7d" "$version")x (goal <= 2x)"
