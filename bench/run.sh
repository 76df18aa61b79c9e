#!/usr/bin/env bash
# make bench: the figures of bench/README.md on this machine, in one run.
#
#   bench/run.sh BUILD_DIR   (a build configured with -DTARVOS_BENCH=ON)
#
# On SQLite and on a throwaway PostgreSQL server (scripts/pg-test-server.sh,
# Unix socket only, stopped at the end and on any failure), with payrolls of
# `tarvos init --synthetic` (seed 1) of 100,000, 200,000 and 1,000,000 loans,
# and at 200,000 loans the same payroll made like another program's
# (bench/foreign_payroll.sh): `tarvos liquidate` with 1 thread and with 8
# (fewer on a machine of fewer than 15 cores), its wall time and peak
# memory; the floors (SQLite: the ledger rows through one prepared statement,
# and the run's TAB_N rows inserted alone; PostgreSQL: the module's ledger
# statement as a plain query a loan); the parts; the liquidation done the
# plain way; `tarvos case --jsonl` on one core; and at the end every target
# against its floor.
#
#   BENCH_LOANS=N            the large size instead of 1,000,000; at 200,000
#                            or less the quick look: the sizes N/2 and N
#   BENCH_POSTGRES_LOANS=N   PostgreSQL's large size (default BENCH_LOANS)
#   BENCH_TIMEOUT=S          the most one timed command may take (1500 s)
set -euo pipefail

build=$(cd "${1:?usage: bench/run.sh BUILD_DIR}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
large=${BENCH_LOANS:-1000000}
pg_large=${BENCH_POSTGRES_LOANS:-$large}
limit_s=${BENCH_TIMEOUT:-1500}
target=200000
small=100000
if [ "$large" -le "$target" ]; then
  target=$large
  small=$((large / 2))
fi
[ "$pg_large" -ge "$target" ] || pg_large=$target
cores=$(nproc)
# The targets name 8 threads on 15 cores; fewer cores scale them down.
many=$((cores >= 15 ? 8 : (cores * 8 + 14) / 15))
data=$build/bench-data
mkdir -p "$data"
tarvos=$build/tarvos
timed=$build/tarvos_timed_child
period=(--period 2023-03 --payroll-type M)

# Runs a command under the timer, within the time limit; sets seconds and rss_kib.
timed_run() {
  local log=$data/timed.log
  timeout "$limit_s" "$timed" "$@" >/dev/null 2>"$log" || { cat "$log" >&2; exit 1; }
  seconds=$(sed -n 's/^seconds=\([0-9.]*\) .*/\1/p' "$log" | tail -1)
  rss_kib=$(sed -n 's/.*max_rss_kib=\([0-9]*\)$/\1/p' "$log" | tail -1)
}

calc() { awk "BEGIN { printf \"%.${2:-2}f\", $1 }"; }
ns_per() { calc "$1 * 1e9 / $2" 0; }
mib() { calc "$1 / 1024" 1; }

# Liquidates DB with THREADS workers; keeps s, ns a loan and MiB under KEY.
declare -A s ns rss
liquidate() {
  local key=$1 db=$2 loans=$3 threads=$4
  rm -f "$data/trace.txt"
  timed_run "$tarvos" liquidate "$db" "${period[@]}" --threads "$threads" --trace "$data/trace.txt"
  s[$key]=$seconds
  ns[$key]=$(ns_per "$seconds" "$loans")
  rss[$key]=$(mib "$rss_kib")
  printf '%-34s %8.2f s %9s ns/loan %7s MiB\n' "$key" "$seconds" "${ns[$key]}" "${rss[$key]}"
}

# Both thread counts of one payroll: keys ENGINE-SIZE-1 and ENGINE-SIZE-MANY.
liquidate_both() {
  local key=$1 db=$2 loans=$3
  liquidate "$key-1" "$db" "$loans" 1
  liquidate "$key-$many" "$db" "$loans" "$many"
}

sqlite_payroll() {
  local loans=$1 db=$data/payroll-$1.db
  rm -f "$db" "$db-wal" "$db-shm"
  timed_run "$tarvos" init --synthetic "$loans" --seed 1 "$db"
  printf 'init --synthetic %-8s SQLite      %8.1f s\n' "$loans" "$seconds"
}

# A fresh copy of init's payroll of LOANS loans made like another program's.
sqlite_foreign_copy() {
  local loans=$1 copy=$data/foreign-$1.db
  rm -f "$copy" "$copy-wal" "$copy-shm"
  sqlite3 "$data/payroll-$loans.db" ".backup '$copy'"
  "$here/foreign_payroll.sh" sqlite "$copy"
}

sizes=("$small" "$target")
[ "$large" -gt "$target" ] && sizes+=("$large")
pg_sizes=("$small" "$target")
[ "$pg_large" -gt "$target" ] && pg_sizes+=("$pg_large")

echo "== $cores cores, load average $(cut -d' ' -f1-3 /proc/loadavg), commit $(git -C "$here" rev-parse --short HEAD 2>/dev/null || echo unknown)"
echo "== SQLite payrolls"
for loans in "${sizes[@]}"; do sqlite_payroll "$loans"; done
db=$data/payroll-$target.db

echo "== cases"
cases=$data/cases.jsonl
python3 "$here/../tests/model/random_cases.py" 1 20000 >"$cases"
case_count=$(wc -l <"$cases")

echo "== parts on $target loans (Google Benchmark, time per loan or case)"
timeout "$limit_s" "$build/tarvos_bench_parts" "$db" "$cases" --benchmark_out="$data/parts.json" \
  --benchmark_out_format=json --benchmark_format=console
part_ns() {
  python3 -c '
import json, sys
runs = json.load(open(sys.argv[1]))["benchmarks"]
print(round(next(r["real_time"] for r in runs if r["name"].split("/")[0] == sys.argv[2])))' "$data/parts.json" "$1"
}
sqlite_floor_ns=$(part_ns ledger_prepared_floor)

echo "== SQLite liquidations"
for loans in "${sizes[@]}"; do liquidate_both "sqlite-$loans" "$data/payroll-$loans.db" "$loans"; done

echo "== SQLite writer floor: the $target-loan run's TAB_N rows inserted again alone"
sqlite3 "$db" ".backup '$data/writer-floor.db'"
floor_line=$(timeout "$limit_s" "$build/tarvos_bench_writer_floor" "$data/writer-floor.db" 2023-03 M)
rm -f "$data/writer-floor.db"*
writer_rows=${floor_line#rows=}; writer_rows=${writer_rows%% *}
writer_floor_ns=$(ns_per "${floor_line#*seconds=}" "$target")
echo "$writer_rows rows in ${floor_line#*seconds=} s: $writer_floor_ns ns/loan"

echo "== SQLite, $target loans made like another program's (a fresh copy for each run: the first run makes the index)"
for threads in 1 "$many"; do
  sqlite_foreign_copy "$target"
  liquidate "sqlite-foreign-$target-$threads" "$data/foreign-$target.db" "$target" "$threads"
done
rm -f "$data/foreign-$target.db"*

echo "== the plain way, $target loans, one connection"
rm -f "$data/trace.txt"
timed_run "$build/tarvos_bench_plain" "$db" 2023-03 M "$data/trace.txt"
plain_ns=$(ns_per "$seconds" "$target")

echo "== case --jsonl on one core"
timed_run taskset -c 0 "$tarvos" case --jsonl "$cases"
case_rate=$(calc "$case_count / $seconds" 0)

echo "== PostgreSQL: a throwaway server"
server=/tmp/tarvos-bench-pg-$$
stop_server() { "$here/../scripts/pg-test-server.sh" stop "$server" || true; }
trap stop_server EXIT
"$here/../scripts/pg-test-server.sh" start "$server"
server_uri=$("$here/../scripts/pg-test-server.sh" uri "$server")
pg_uri() { echo "${server_uri/\/postgres\?//$1?}"; }
pg_payroll() {
  local name=$1 loans=$2
  psql -q -v ON_ERROR_STOP=1 "$server_uri" -c "CREATE DATABASE $name"
  timed_run "$tarvos" init --synthetic "$loans" --seed 1 "$(pg_uri "$name")"
  printf 'init --synthetic %-8s PostgreSQL  %8.1f s\n' "$loans" "$seconds"
}
for loans in "${pg_sizes[@]}"; do
  pg_payroll "payroll_$loans" "$loans"
  liquidate_both "postgres-$loans" "$(pg_uri "payroll_$loans")" "$loans"
done

echo "== PostgreSQL floor: the ledger statement as a plain query a loan, $target loans, one connection"
floor_line=$(timeout "$limit_s" "$build/tarvos_bench_postgres_floor" "$(pg_uri "payroll_$target")")
pg_floor_ns=$(ns_per "${floor_line#*seconds=}" "$target")
echo "$floor_line: $pg_floor_ns ns/loan"

echo "== PostgreSQL, $target loans made like another program's, as payroll_reader"
pg_payroll "foreign_$target" "$target"
"$here/foreign_payroll.sh" postgres "$(pg_uri "foreign_$target")"
foreign_uri=$(pg_uri "foreign_$target")
liquidate_both "postgres-foreign-$target" "${foreign_uri/user=postgres/user=payroll_reader}" "$target"

# One line of the figures table: the figure, its floor, the measured ratio
# against its limit, and whether it holds; with a sixth argument other than
# yes (the 1-thread figure a speed-up stands beside), it does not count.
judge() {
  local figure=$1 floor=$2 ratio=$3 op=$4 limit=$5 beside=${6:-yes} holds
  holds=$(awk -v r="$ratio" -v l="$limit" -v op="$op" 'BEGIN { print ((op == "<=" ? r <= l : r >= l) ? "yes" : "no") }')
  [ "$beside" = yes ] || [ "$holds" = no ] || holds="no (it would, but the 1-thread figure misses)"
  printf '| %s | %s | %s | %s %s | %s |\n' "$figure" "$floor" "$ratio" "$op" "$limit" "$holds"
  last_holds=$holds
}
ratio() { calc "$1 / $2"; }

echo
echo "== figures ($cores cores, $many threads for the targets' 8; load average now $(cut -d' ' -f1-3 /proc/loadavg))"
echo "| target | floor | measured | limit | holds |"
echo "|---|---|---|---|---|"
for kind in "" foreign-; do
  if [ -n "$kind" ]; then payroll="like another program's"; else payroll="init's"; fi
  judge "SQLite, 1 thread, $target loans, $payroll: ${ns[sqlite-$kind$target-1]} ns/loan" \
    "$sqlite_floor_ns ns/loan (prepared)" "$(ratio "${ns[sqlite-$kind$target-1]}" "$sqlite_floor_ns")" "<=" 3
  judge "SQLite, $many threads, $target loans, $payroll: ${ns[sqlite-$kind$target-$many]} ns/loan" \
    "$writer_floor_ns ns/loan (writer)" "$(ratio "${ns[sqlite-$kind$target-$many]}" "$writer_floor_ns")" "<=" 1.5
  judge "PostgreSQL, 1 thread, $target loans, $payroll: ${ns[postgres-$kind$target-1]} ns/loan" \
    "$pg_floor_ns ns/loan (plain query)" "$(ratio "${ns[postgres-$kind$target-1]}" "$pg_floor_ns")" "<=" 2
  one_holds=$last_holds
  judge "PostgreSQL, speed-up of $many threads over 1, $target loans, $payroll" "" \
    "$(ratio "${s[postgres-$kind$target-1]}" "${s[postgres-$kind$target-$many]}")" ">=" "$(calc "5 * $many / 8" 1)" "$one_holds"
done
for engine in sqlite postgres; do
  if [ "$engine" = sqlite ]; then big=${sizes[-1]} name=SQLite; else big=${pg_sizes[-1]} name=PostgreSQL; fi
  for threads in 1 "$many"; do
    judge "$name, --threads $threads, per loan at $big against $small" \
      "${ns[$engine-$small-$threads]} ns/loan" "$(ratio "${ns[$engine-$big-$threads]}" "${ns[$engine-$small-$threads]}")" "<=" 1.3
  done
  for threads in 1 "$many"; do
    judge "$name, --threads $threads, peak memory at $big loans (MiB)" "" "${rss[$engine-$big-$threads]}" "<=" 64
  done
done
echo
echo "other figures:"
printf '  the plain way, %s loans, one connection: %s ns/loan = %s x liquidate, 1 thread\n' "$target" "$plain_ns" \
  "$(ratio "$plain_ns" "${ns[sqlite-$target-1]}")"
printf '  SQLite ledger floor, each text prepared anew: %s ns/loan\n' "$(part_ns ledger_floor)"
printf '  parts: setting_lookups %s ns, balance_lookup %s ns, module_call %s ns, case_parse %s ns, case_run %s ns\n' \
  "$(part_ns setting_lookups)" "$(part_ns balance_lookup)" "$(part_ns module_call)" "$(part_ns case_parse)" \
  "$(part_ns case_run)"
printf '  case --jsonl, one core: %s cases/s\n' "$case_rate"
