#!/usr/bin/env bash
# `make demo`: the sample payroll made afresh in the build folder and
# liquidated, February into a CSV file and March printed, with every trace
# line in one file; then what changed from February to March, and the page
# of March.
set -euo pipefail
build=${1:-build}
tarvos="$build/tarvos"
db="$build/demo.db"
trace="$build/demo-trace.txt"
february_csv="$build/demo-2023-02.csv"
march_page="$build/demo-2023-03.html"

rm -f "$db" "$db-wal" "$db-shm" "$trace" "$february_csv" "$march_page"
"$tarvos" init --demo "$db"

echo
echo "== February 2023 (period 2023-02, payroll type M); the rows go to $february_csv"
"$tarvos" liquidate "$db" --period 2023-02 --payroll-type M --trace "$trace" --csv "$february_csv"

echo
echo "== March 2023 (period 2023-03, payroll type M); the rows:"
"$tarvos" liquidate "$db" --period 2023-03 --payroll-type M --trace "$trace" --csv -

echo
echo "== What changed from February to March (changes of 100000 or more):"
"$tarvos" diff "$db" --from 2023-02 --to 2023-03 --payroll-type M --threshold 100000
"$tarvos" report "$db" --period 2023-03 --payroll-type M -o "$march_page"

echo
echo "Both periods' rows are in the table TAB_N of $db:  sqlite3 $db 'SELECT * FROM TAB_N'"
echo "The page of March: $march_page"
echo "The trace lines of both runs went to $trace ($(wc -l < "$trace") lines)."
