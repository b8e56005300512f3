#!/usr/bin/env bash
# Exporting sessions as whole processes, measured in one run, on a file of ten
# years of history (50,000 sessions) written by the reference engine:
#   - pomly export (JSON lines, CSV, iCalendar) against pomly list --json
#     --period all-time on the same file (goal: each export < 3x the listing);
#   - pomly import of that export into an empty store, for scale.
# Prints mean wall time, CPU time and peak RSS of each, and the ratios.
# Usage: bench/export.sh [runs] [build dir]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
runs="${1:-20}"
build="${2:-$root/build-bench-export}"

. "$root/bench/history.sh"
bench_history list_ref

# The export holds what the listing holds, one record per line.
"$pomly" list --json --period all-time >"$tmp/list.json"
"$pomly" export >"$tmp/export.jsonl"
python3 - "$tmp/list.json" "$tmp/export.jsonl" <<'PY'
import json, sys
listed = json.load(open(sys.argv[1]))
lines = [json.loads(l) for l in open(sys.argv[2])]
assert len(lines) == 50000, len(lines)
assert lines == listed, "the export and the listing differ"
PY

# An empty store in a second home for the import row.
import_home="$tmp/import-home"
import_once() {
  rm -rf "$import_home"
  HOME="$import_home" XDG_CONFIG_HOME="$import_home/.config" \
    XDG_DATA_HOME="$import_home/.local/share" "$pomly" import "$tmp/export.jsonl" >/dev/null
}
export -f import_once
export pomly tmp import_home

measure() { "$tmp/proc_time" "$runs" "$@"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN{printf "%.2f", a/b}'; }
read -r list list_cpu list_rss < <(measure "$pomly" list --json --period all-time)
read -r json json_cpu json_rss < <(measure "$pomly" export)
read -r csv csv_cpu csv_rss < <(measure "$pomly" export --format csv)
read -r ics ics_cpu ics_rss < <(measure "$pomly" export --format ics)
read -r imp imp_cpu imp_rss < <(measure bash -c import_once)

printf '%-40s %10s %10s %10s\n' "process ($runs runs each)" "wall µs" "CPU µs" "peak KiB"
row() { printf '%-40s %10.0f %10.0f %10d\n' "$@"; }
row "pomly list --json --period all-time" "$list" "$list_cpu" "$list_rss"
row "pomly export (json)" "$json" "$json_cpu" "$json_rss"
row "pomly export --format csv" "$csv" "$csv_cpu" "$csv_rss"
row "pomly export --format ics" "$ics" "$ics_cpu" "$ics_rss"
row "pomly import (50,000 into an empty store)" "$imp" "$imp_cpu" "$imp_rss"
echo
echo "export / list --json: json $(ratio "$json" "$list")x, csv $(ratio "$csv" "$list")x," \
  "ics $(ratio "$ics" "$list")x (goal < 3x)"
