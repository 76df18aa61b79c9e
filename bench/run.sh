#!/usr/bin/env bash
# make bench: the figures of bench/README.md on this machine, in one run.
#
#   bench/run.sh BUILD_DIR   (a build configured with -DTARVOS_BENCH=ON)
#
# Makes synthetic payrolls of 100,000 and 1,000,000 loans in BUILD_DIR/bench-data
# and prints, on the 1,000,000-loan payroll: the ledger-query floor, the parts,
# `tarvos liquidate` with 1 worker and with every core, the same liquidation
# done the plain way, peak resident memory at both sizes, and `tarvos case
# --jsonl` cases per second on one core.  Set BENCH_LOANS to use another
# large size (e.g. BENCH_LOANS=200000 for a quick look).
set -euo pipefail

build=$(cd "${1:?usage: bench/run.sh BUILD_DIR}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
large=${BENCH_LOANS:-1000000}
small=100000
cores=$(nproc)
data=$build/bench-data
mkdir -p "$data"
tarvos=$build/tarvos
timed=$build/tarvos_timed_child
period=(--period 2023-03 --payroll-type M)

# Runs a command under the timer; sets seconds and rss_kib.
timed_run() {
  local log=$data/timed.log
  "$timed" "$@" >/dev/null 2>"$log" || { cat "$log" >&2; exit 1; }
  seconds=$(sed -n 's/^seconds=\([0-9.]*\) .*/\1/p' "$log" | tail -1)
  rss_kib=$(sed -n 's/.*max_rss_kib=\([0-9]*\)$/\1/p' "$log" | tail -1)
}

ns_per() { awk -v s="$1" -v n="$2" 'BEGIN { printf "%.0f", s * 1e9 / n }'; }
mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }

make_payroll() {
  local loans=$1 db=$2
  rm -f "$db" "$db-wal" "$db-shm"
  timed_run "$tarvos" init --synthetic "$loans" --seed 1 "$db"
  printf 'init --synthetic %-8s %8.1f s\n' "$loans" "$seconds"
}

liquidate() {
  local db=$1 threads=$2
  rm -f "$data/trace.txt"
  timed_run "$tarvos" liquidate "$db" "${period[@]}" --threads "$threads" --trace "$data/trace.txt"
}

echo "== payrolls"
make_payroll "$small" "$data/payroll-small.db"
make_payroll "$large" "$data/payroll-large.db"
db=$data/payroll-large.db

echo "== cases"
cases=$data/cases.jsonl
python3 "$here/../tests/model/random_cases.py" 1 20000 >"$cases"
case_count=$(wc -l <"$cases")

echo "== parts (Google Benchmark, time per loan or case)"
"$build/tarvos_bench_parts" "$db" "$cases" --benchmark_format=json --benchmark_out="$data/parts.json" \
  --benchmark_out_format=json --benchmark_format=console
floor_ns=$(python3 -c '
import json, sys
runs = json.load(open(sys.argv[1]))["benchmarks"]
print(round(next(r["real_time"] for r in runs if r["name"].startswith("ledger_floor"))))' "$data/parts.json")

echo "== liquidations of $large loans"
liquidate "$db" 1
one_s=$seconds; one_rss=$rss_kib
liquidate "$db" "$cores"
all_s=$seconds; all_rss=$rss_kib
liquidate "$db" 8
eight_s=$seconds
writer_floor_ns=$("$build/tarvos_bench_writer_floor" "$db" 2023-03 M | sed -n 's/.*ns_per_loan=//p')
rm -f "$data/trace.txt"
timed_run "$build/tarvos_bench_plain" "$db" 2023-03 M "$data/trace.txt"
plain_s=$seconds

echo "== liquidations of $small loans"
liquidate "$data/payroll-small.db" 1
small_one_rss=$rss_kib
liquidate "$data/payroll-small.db" "$cores"
small_all_rss=$rss_kib

echo "== case --jsonl on one core"
timed_run taskset -c 0 "$tarvos" case --jsonl "$cases"
case_s=$seconds

one_ns=$(ns_per "$one_s" "$large")
all_ns=$(ns_per "$all_s" "$large")
plain_ns=$(ns_per "$plain_s" "$large")
echo
echo "== figures ($cores cores, $large loans)"
printf 'floor (ledger query alone)       %8s ns/loan\n' "$floor_ns"
printf 'liquidate, 1 thread              %8s ns/loan   %.2f x the floor\n' "$one_ns" \
  "$(awk -v a="$one_ns" -v b="$floor_ns" 'BEGIN { print a / b }')"
printf 'liquidate, %2s threads            %8s ns/loan   speed-up %.2f over 1 thread (%.2f x cores)\n' "$cores" \
  "$all_ns" "$(awk -v a="$one_s" -v b="$all_s" 'BEGIN { print a / b }')" \
  "$(awk -v a="$one_s" -v b="$all_s" -v c="$cores" 'BEGIN { c = c > 8 ? 8 : c; print a / b / c }')"
printf 'writer floor (TAB_N rows alone)  %8s ns/loan   liquidate, 8 threads: %s ns/loan = %.2f x the writer floor\n' \
  "$writer_floor_ns" "$(ns_per "$eight_s" "$large")" \
  "$(awk -v a="$(ns_per "$eight_s" "$large")" -v b="$writer_floor_ns" 'BEGIN { print a / b }')"
printf 'liquidate the plain way, 1 conn  %8s ns/loan   %.2f x liquidate, 1 thread\n' "$plain_ns" \
  "$(awk -v a="$plain_s" -v b="$one_s" 'BEGIN { print a / b }')"
printf 'peak memory at %7s loans      %8s MiB (1 thread)  %s MiB (%s threads)\n' "$small" "$(mib "$small_one_rss")" \
  "$(mib "$small_all_rss")" "$cores"
printf 'peak memory at %7s loans      %8s MiB (1 thread)  %s MiB (%s threads)\n' "$large" "$(mib "$one_rss")" \
  "$(mib "$all_rss")" "$cores"
printf 'case --jsonl, one core           %8.0f cases/s\n' "$(awk -v n="$case_count" -v s="$case_s" 'BEGIN { print n / s }')"
