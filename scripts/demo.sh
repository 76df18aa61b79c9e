#!/usr/bin/env bash
# `make demo`: the sample payroll made afresh in the build folder (or the
# folder given second) and liquidated, February into a CSV file, then the
# loans moved on as the payroll system does once February is paid, then
# March printed, with every trace line in one file; then what changed from
# February to March, and the page of March.
set -euo pipefail
build=${1:-build}
out=${2:-$build}
tarvos="$build/tarvos"
db="$out/demo.db"
trace="$out/demo-trace.txt"
february_csv="$out/demo-2023-02.csv"
march_page="$out/demo-2023-03.html"

rm -f "$db" "$db-wal" "$db-shm" "$trace" "$february_csv" "$march_page"
"$tarvos" init --demo "$db"

echo
echo "== February 2023 (period 2023-02, payroll type M); the rows go to $february_csv"
"$tarvos" liquidate "$db" --period 2023-02 --payroll-type M --trace "$trace" --csv "$february_csv"

# A step of the demo, not of tarvos: the liquidation posts nothing, so the
# demo posts February itself as the payroll system would once it is paid.
# Each loan's balance is lowered by the capital February deducted; a loan
# that deducted capital has its last deduction, and one that deducted
# interest its last interest, moved to February's last day; and each capital
# deduction goes into the ledger under the payroll's reference, as paid and
# discounted at once (VLR_DESC = VALOR), so that it counts nothing against
# the balance that already holds it.
echo
echo "== February paid: the demo moves the loans on (balances, F_ULT_DSCTO, F_ULT_INT, the ledger)"
sqlite3 "$db" <<'SQL'
BEGIN;
CREATE TEMP TABLE february AS
  SELECT m.EMPLEADO, m.N_PRESTAMO, c.CPTO_K,
         (SELECT sum(t.VALOR) FROM TAB_N t WHERE t.CPR_ID = '2023-02' AND t.TNM_ID = 'M'
            AND t.EMPLEADO = m.EMPLEADO AND t.N_PRESTAMO = m.N_PRESTAMO AND t.CPTO = substr(c.CPTO_K, 1, 4)) AS capital,
         (SELECT sum(t.VALOR) FROM TAB_N t WHERE t.CPR_ID = '2023-02' AND t.TNM_ID = 'M'
            AND t.EMPLEADO = m.EMPLEADO AND t.N_PRESTAMO = m.N_PRESTAMO AND t.CPTO = substr(c.CPTO_I, 1, 4)) AS interest
  FROM MSP m JOIN CMP c ON c.ID = m.CMP_ID;
UPDATE BALANCES SET BALANCE = BALANCE - (SELECT f.capital FROM february f
    WHERE f.CPTO_K = BALANCES.CONCEPT AND f.N_PRESTAMO = BALANCES.N_PRESTAMO)
  WHERE EXISTS (SELECT 1 FROM february f WHERE f.CPTO_K = BALANCES.CONCEPT AND f.N_PRESTAMO = BALANCES.N_PRESTAMO
                  AND f.capital > 0);
UPDATE MSP SET F_ULT_DSCTO = (SELECT F_FIN FROM CPR WHERE ID = '2023-02')
  WHERE EXISTS (SELECT 1 FROM february f WHERE f.EMPLEADO = MSP.EMPLEADO AND f.N_PRESTAMO = MSP.N_PRESTAMO
                  AND f.capital > 0);
UPDATE MSP SET F_ULT_INT = (SELECT F_FIN FROM CPR WHERE ID = '2023-02')
  WHERE EXISTS (SELECT 1 FROM february f WHERE f.EMPLEADO = MSP.EMPLEADO AND f.N_PRESTAMO = MSP.N_PRESTAMO
                  AND f.interest > 0);
INSERT INTO LIB (EMPLEADO, N_PRESTAMO, FECHA, VALOR, VLR_DESC, REF)
  SELECT f.EMPLEADO, f.N_PRESTAMO, (SELECT F_FIN FROM CPR WHERE ID = '2023-02'), f.capital, f.capital, 'NOM-2023-02'
  FROM february f WHERE f.capital > 0;
SELECT count(*) || ' loans moved on' FROM february WHERE capital > 0 OR interest > 0;
COMMIT;
SQL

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
