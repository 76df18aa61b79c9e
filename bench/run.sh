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
# plain way; `tarvos case --jsonl` on one core; the statements a loan of an
# 8-thread run in the server's log (log_statement = all); the run over a
# link of about 1 ms round trip, one host against four
# (tests/network/link_harness.sh --bench: network namespaces, needs root);
# and at the end the figures table, every target against its floor.  A
# timed run under a minute counts as the median of three.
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
median() { printf '%s\n' "$@" | sort -g | sed -n "$((($# + 1) / 2))p"; }
under_a_minute() { awk -v t="$1" 'BEGIN { exit !(t < 60) }'; }
ns_per() { calc "$1 * 1e9 / $2" 0; }
mib() { calc "$1 / 1024" 1; }

# Liquidates DB with THREADS workers; keeps s, ns a loan, MiB and the number
# of runs under KEY. A run under a minute counts as the median of three (the
# later ones replace the rows of the first), the peak memory the largest;
# ONCE=once keeps the first run alone.
declare -A s ns rss runs
liquidate() {
  local key=$1 db=$2 loans=$3 threads=$4 once=${5:-} times=() peak=0
  while :; do
    rm -f "$data/trace.txt"
    timed_run "$tarvos" liquidate "$db" "${period[@]}" --threads "$threads" --trace "$data/trace.txt"
    times+=("$seconds")
    [ "$rss_kib" -gt "$peak" ] && peak=$rss_kib
    if [ "$once" = once ] || [ ${#times[@]} -ge 3 ] || ! under_a_minute "${times[0]}"; then break; fi
  done
  s[$key]=$(median "${times[@]}")
  ns[$key]=$(ns_per "${s[$key]}" "$loans")
  rss[$key]=$(mib "$peak")
  runs[$key]=${#times[@]}
  printf '%-34s %8.2f s %9s ns/loan %7s MiB  (%s)\n' "$key" "${s[$key]}" "${ns[$key]}" "${rss[$key]}" "${times[*]}"
}
# The line of a floor program; run under a minute, the median of three (by
# the seconds=S it prints last).
floor_run() {
  local line middle lines=() times=()
  while :; do
    line=$(timeout "$limit_s" "$@")
    lines+=("$line")
    times+=("${line##*seconds=}")
    if [ ${#times[@]} -ge 3 ] || ! under_a_minute "${times[0]}"; then break; fi
  done
  middle=$(median "${times[@]}")
  for line in "${lines[@]}"; do [ "${line##*seconds=}" = "$middle" ] && break; done
  echo "$line"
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
floor_line=$(floor_run "$build/tarvos_bench_writer_floor" "$data/writer-floor.db" 2023-03 M)
rm -f "$data/writer-floor.db"*
writer_rows=${floor_line#rows=}; writer_rows=${writer_rows%% *}
writer_floor_ns=$(ns_per "${floor_line#*seconds=}" "$target")
echo "$writer_rows rows in ${floor_line#*seconds=} s: $writer_floor_ns ns/loan"

echo "== SQLite, $target loans made like another program's (a fresh copy for each run: the first run makes the index)"
for threads in 1 "$many"; do
  sqlite_foreign_copy "$target"
  liquidate "sqlite-foreign-$target-$threads" "$data/foreign-$target.db" "$target" "$threads" once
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
floor_line=$(floor_run "$build/tarvos_bench_postgres_floor" "$(pg_uri "payroll_$target")")
pg_floor_ns=$(ns_per "${floor_line#*seconds=}" "$target")
echo "$floor_line: $pg_floor_ns ns/loan"

echo "== PostgreSQL, $target loans made like another program's, as payroll_reader"
pg_payroll "foreign_$target" "$target"
"$here/foreign_payroll.sh" postgres "$(pg_uri "foreign_$target")"
foreign_uri=$(pg_uri "foreign_$target")
liquidate_both "postgres-foreign-$target" "${foreign_uri/user=postgres/user=payroll_reader}" "$target"

echo "== PostgreSQL: statements a loan, init --synthetic 20000, $many threads, counted in the server's log"
# log_statement = all for this run alone; the workers all connect as
# application_name tarvos (the command's fallback name), so its sessions
# are told apart by their backend pid (log_line_prefix '%p %a ').
statement_loans=20000
pg_payroll "statements_$statement_loans" "$statement_loans"
# ALTER SYSTEM SET|RESET of both settings (VALUES: " = 'all'" and the
# prefix, or nothing), then a reload, until a new session shows EXPECTED.
log_settings() {
  local verb=$1 statement=$2 prefix=$3 expected=$4
  psql -q -X -v ON_ERROR_STOP=1 "$server_uri" -c "ALTER SYSTEM $verb log_statement$statement" \
    -c "ALTER SYSTEM $verb log_line_prefix$prefix" -c "SELECT pg_reload_conf()" >/dev/null
  # The reload reaches new sessions a moment later: at most 50 looks.
  for _ in $(seq 1 50); do
    [ "$(psql -X -A -t "$server_uri" -c "SHOW log_statement")" = "$expected" ] && return 0
    sleep 0.1
  done
  echo "the server did not take log_statement = $expected" >&2
  exit 1
}
log_settings SET " = 'all'" " = '%p %a '" all
server_log=$server/server.log
log_from=$(stat -c %s "$server_log")
timeout "$limit_s" "$tarvos" liquidate "$(pg_uri "statements_$statement_loans")" "${period[@]}" --threads "$many" \
  --trace "$data/trace.txt" --verbose >"$data/statements-run.txt" 2>&1 || { cat "$data/statements-run.txt" >&2; exit 1; }
log_settings RESET "" "" none
tail -c +$((log_from + 1)) "$server_log" >"$data/statements.log"
# The run's statements: every LOG line of a tarvos session that logs a
# simple query or the execution of a prepared one; by kind, its first words.
read -r statements sessions < <(awk '$2 == "tarvos" && $3 == "LOG:" && ($4 == "statement:" || $4 == "execute") {
  n++; pid[$1] = 1 } END { print n + 0, length(pid) }' "$data/statements.log")
statements_a_loan=$(calc "$statements / $statement_loans" 3)
# The command's count of the loans that went by the statement path: the
# first number of the line --verbose adds to its summary ("ledger of N loans
# and balances of M loans asked of the database one by one": the loans whose
# ledger statement went to the server).  A summary without it is a fault of
# the command, not a figure.
by_statement=$(grep -m 1 -E '^  ledger of [0-9]+ loans? .* asked of the database one by one' "$data/statements-run.txt" |
  grep -o '[0-9][0-9,]*' | head -1 | tr -d , || true)
if [ -z "$by_statement" ]; then
  echo "the command's summary does not say how many loans went by the statement path:" >&2
  cat "$data/statements-run.txt" >&2
  exit 1
fi
echo "$statements statements in $sessions sessions: $statements_a_loan a loan; loans by the statement: $by_statement"
awk '$2 == "tarvos" && $3 == "LOG:" && ($4 == "statement:" || $4 == "execute") {
  first = ($4 == "statement:") ? 5 : 6; n[toupper($first) " " toupper($(first + 1))]++ }
  END { for (k in n) printf "  %8d  %s\n", n[k], k }' "$data/statements.log" | sort -rn | head -8

echo "== PostgreSQL over a link (tests/network/link_harness.sh --bench), $target loans, TLS, 1 ms one way"
"$here/../tests/network/link_harness.sh" --tarvos "$tarvos" --bench "$many" --threads 4 --delay-ms 1 --one-way \
  --loans "$target" --limit "$limit_s" --tag "tvb$$" | tee "$data/link.log"
link_figure() { sed -n "s/^bench: $1 \([0-9.]*\) .*/\1/p" "$data/link.log"; }
link_runs() { sed -n "s/^bench: $1 [0-9.]* s (runs: \(.*\))$/\1/p" "$data/link.log" | wc -w; }

# How a timed figure was counted, from its number of runs.
counted() { if [ "$1" = 3 ]; then echo "median of three"; else echo "one run of a minute or more"; fi; }
# One line of the figures table: the figure, the measured value, its limit
# (in UNIT) and whether it holds.
judge() {
  local figure=$1 measured=$2 limit=$3 unit=${4:-} holds
  holds=$(awk -v r="$measured" -v l="$limit" 'BEGIN { print (r <= l ? "yes" : "no") }')
  printf '| %s | %s%s | at most %s%s | %s |\n' "$figure" "$measured" "$unit" "$limit" "$unit" "$holds"
}
ratio() { calc "$1 / $2"; }
listed() {
  local text
  text=$(printf '%s; ' "$@")
  echo "${text%; }"
}
largest() { printf '%s\n' "$@" | sort -g | tail -1; }

echo
echo "== figures ($cores cores, $many threads for the targets' 8; load average now $(cut -d' ' -f1-3 /proc/loadavg))"
echo "| figure | measured | target | holds |"
echo "|---|---|---|---|"
judge "PostgreSQL: statements a loan, init --synthetic $statement_loans, $many threads: $statements statements of the run in its $sessions sessions (the server's log, log_statement = all; sessions told apart by backend pid, every worker being application_name tarvos); loans by the statement: $by_statement" \
  "$statements_a_loan" 0.05
judge "PostgreSQL, 1 thread, $target loans, Unix socket: ${ns[postgres-$target-1]} ns/loan ($(counted "${runs[postgres-$target-1]}")) against the plain-statement floor, $pg_floor_ns ns/loan" \
  "$(ratio "${ns[postgres-$target-1]}" "$pg_floor_ns")" 0.5 " x"
whole_plain=$(link_figure "whole_plain_$many") whole_delayed=$(link_figure "whole_delayed_$many")
judge "PostgreSQL, $target loans, $many threads over a link of $(link_figure rtt_delayed) ms round trip: $whole_delayed s ($(counted "$(link_runs "whole_delayed_$many")")), against the same run over the same link without the delay ($(link_figure rtt_plain) ms): $whole_plain s ($(counted "$(link_runs "whole_plain_$many")"))" \
  "$(ratio "$whole_delayed" "$whole_plain")" 1.5 " x"
shards=$(link_figure shards_delayed_4x4) one_host=$(link_figure whole_delayed_4)
judge "4 hosts x 4 threads (--shard K/4) over that link: $shards s ($(counted "$(link_runs shards_delayed_4x4)")), against 1 host x 4 threads over it: $one_host s ($(counted "$(link_runs whole_delayed_4)"))" \
  "$(ratio "$shards" "$one_host")" 0.4 " x the time"
judge "SQLite, 1 thread, $target loans: ${ns[sqlite-$target-1]} ns/loan ($(counted "${runs[sqlite-$target-1]}")) against the prepared ledger floor, $sqlite_floor_ns ns/loan" \
  "$(ratio "${ns[sqlite-$target-1]}" "$sqlite_floor_ns")" 2 " x"
judge "SQLite, $many threads, $target loans: ${ns[sqlite-$target-$many]} ns/loan ($(counted "${runs[sqlite-$target-$many]}")) against the writer floor, $writer_floor_ns ns/loan" \
  "$(ratio "${ns[sqlite-$target-$many]}" "$writer_floor_ns")" 1.3 " x"
flat=() flat_text=() peaks=() peak_text=()
for engine in sqlite postgres; do
  if [ "$engine" = sqlite ]; then big=${sizes[-1]} name=SQLite; else big=${pg_sizes[-1]} name=PostgreSQL; fi
  for threads in 1 "$many"; do
    flat+=("$(ratio "${ns[$engine-$big-$threads]}" "${ns[$engine-$small-$threads]}")")
    flat_text+=("$name --threads $threads: ${ns[$engine-$big-$threads]} / ${ns[$engine-$small-$threads]} ns = ${flat[-1]}")
    peaks+=("${rss[$engine-$big-$threads]}")
    peak_text+=("$name --threads $threads: ${peaks[-1]} MiB")
  done
done
judge "per loan at ${sizes[-1]} (PostgreSQL ${pg_sizes[-1]}) against $small loans, both engines, 1 and $many threads (the largest counts): $(listed "${flat_text[@]}")" \
  "$(largest "${flat[@]}")" 1.3
judge "peak memory of the tarvos process (its maximum resident set) at ${sizes[-1]} loans (PostgreSQL ${pg_sizes[-1]}), both engines, 1 and $many threads (the largest counts): $(listed "${peak_text[@]}")" \
  "$(largest "${peaks[@]}")" 64 " MiB"
echo
echo "other figures:"
for kind in "" foreign-; do
  if [ -n "$kind" ]; then payroll="like another program's"; else payroll="init's"; fi
  printf '  %s payroll, %s loans: SQLite 1 thread %s ns/loan = %s x the prepared floor, %s threads %s ns/loan = %s x the writer floor\n' \
    "$payroll" "$target" "${ns[sqlite-$kind$target-1]}" "$(ratio "${ns[sqlite-$kind$target-1]}" "$sqlite_floor_ns")" \
    "$many" "${ns[sqlite-$kind$target-$many]}" "$(ratio "${ns[sqlite-$kind$target-$many]}" "$writer_floor_ns")"
  printf '  %s payroll, %s loans: PostgreSQL 1 thread %s ns/loan = %s x the plain-statement floor, %s threads %s ns/loan, a speed-up of %s\n' \
    "$payroll" "$target" "${ns[postgres-$kind$target-1]}" "$(ratio "${ns[postgres-$kind$target-1]}" "$pg_floor_ns")" \
    "$many" "${ns[postgres-$kind$target-$many]}" "$(ratio "${s[postgres-$kind$target-1]}" "${s[postgres-$kind$target-$many]}")"
done
printf '  the plain way, %s loans, one connection: %s ns/loan = %s x liquidate, 1 thread\n' "$target" "$plain_ns" \
  "$(ratio "$plain_ns" "${ns[sqlite-$target-1]}")"
printf '  SQLite ledger floor, each text prepared anew: %s ns/loan\n' "$(part_ns ledger_floor)"
printf '  a worker'"'"'s balance look-up: %s ns = %s x the balance seek floor, %s ns (target at most 1.5 x)\n' \
  "$(part_ns balance_lookup)" "$(ratio "$(part_ns balance_lookup)" "$(part_ns balance_seek_floor)")" \
  "$(part_ns balance_seek_floor)"
printf '  parts: setting_lookups %s ns, balance_lookup %s ns, ledger_recogniser %s ns, module_call %s ns, case_parse %s ns, case_run %s ns\n' \
  "$(part_ns setting_lookups)" "$(part_ns balance_lookup)" "$(part_ns ledger_recogniser)" "$(part_ns module_call)" \
  "$(part_ns case_parse)" "$(part_ns case_run)"
printf '  case --jsonl, one core: %s cases/s\n' "$case_rate"
