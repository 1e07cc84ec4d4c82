#!/usr/bin/env bash
# Builds the benchmark preset and runs every benchmark, then prints the
# table: each path, its ratio to its floor (median, minimum and maximum
# over the repetitions), the times of both and the allocations per call.
# The remote rows run twice: both processes on one CPU, then the client
# and the server on separate CPUs.
#
#   bench/run.sh [--smoke] [--repetitions N] [--json FILE] [--cpu=N|any] [--cpus=A,B] [benchmark options...]
#
# --smoke: one short repetition of each, to show they build and run.
# --cpu: the CPU that both benchmark processes keep to in the first run
# (default: the one zel_bench starts on; any: no pinning).
# --cpus: this process's CPU and the remote one's in the second run
# (default: the last two CPUs).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

repetitions=7
min_time=0.5
json=build/bench/results.json
cpus=""
extra=()
while [[ $# -gt 0 ]]; do
  case $1 in
    --smoke) repetitions=1; min_time=0.01; shift ;;
    --repetitions) repetitions=$2; shift 2 ;;
    --json) json=$2; shift 2 ;;
    --cpus=*) cpus=${1#--cpus=}; shift ;;
    *) extra+=("$1"); shift ;;
  esac
done
if [[ -z $cpus ]]; then
  n=$(nproc)
  if ((n >= 2)); then cpus="$((n - 1)),$((n - 2))"; fi
fi

cmake --preset bench >/dev/null
cmake --build --preset bench --parallel "$(nproc)" >/dev/null

run() {
  local out=$1
  shift
  build/bench/bin/zel_bench \
    --benchmark_repetitions="$repetitions" \
    --benchmark_min_time="$min_time" \
    --benchmark_report_aggregates_only=true \
    --benchmark_out="$out" --benchmark_out_format=json \
    --benchmark_format=console "$@" >/dev/null
}

run "$json" "${extra[@]}"
echo "Both processes on one CPU:"
python3 "$root/bench/table.py" "$json"

if [[ -n $cpus ]]; then
  separate=${json%.json}-separate.json
  filter=--benchmark_filter='Remote|Notification|NullService'
  for a in "${extra[@]}"; do
    [[ $a == --benchmark_filter=* ]] && filter=$a
  done
  others=()
  for a in "${extra[@]}"; do
    [[ $a == --cpu=* || $a == --benchmark_filter=* ]] || others+=("$a")
  done
  run "$separate" "--cpus=$cpus" "$filter" "${others[@]}"
  echo
  echo "Client on CPU ${cpus%,*}, server on CPU ${cpus#*,}:"
  python3 "$root/bench/table.py" "$separate"
fi
