#!/usr/bin/env bash
# Turns a payroll made by `tarvos init --synthetic` into one like another
# program's, for the benchmarks:
#
#   bench/foreign_payroll.sh sqlite FILE   the documented tables with their keys
#                                          and the ledger's index only, and the
#                                          same codes as below in mixed case and
#                                          with trailing blanks
#   bench/foreign_payroll.sh postgres URI  varchar and char(n) keys in the
#                                          database's own collation, some loans'
#                                          codes in mixed case and with trailing
#                                          blanks, no index of tarvos, and a role
#                                          payroll_reader that may only read the
#                                          payroll and insert and delete TAB_N rows
set -euo pipefail
kind=${1:?usage: bench/foreign_payroll.sh sqlite FILE | postgres URI}
target=${2:?usage: bench/foreign_payroll.sh sqlite FILE | postgres URI}

case $kind in
sqlite)
  sqlite3 "$target" <<'SQL'
DROP INDEX IF EXISTS BALANCES_LOOKUP;
DROP INDEX IF EXISTS SETTINGS_LOOKUP;
-- One loan in ten: its number in mixed case in MSP and LIB, and in BALANCES
-- in lower case with trailing blanks.
UPDATE MSP SET N_PRESTAMO = substr(N_PRESTAMO, 1, 1) || lower(substr(N_PRESTAMO, 2)) WHERE N_PRESTAMO LIKE '%7';
UPDATE LIB SET N_PRESTAMO = substr(N_PRESTAMO, 1, 1) || lower(substr(N_PRESTAMO, 2)) WHERE N_PRESTAMO LIKE '%7';
UPDATE BALANCES SET N_PRESTAMO = lower(N_PRESTAMO) || '  ' WHERE N_PRESTAMO LIKE '%7';
VACUUM;
SQL
  ;;
postgres)
  psql -q -v ON_ERROR_STOP=1 "$target" <<'SQL'
DROP INDEX IF EXISTS tarvos_balances_lookup;
ALTER TABLE MSP ALTER COLUMN EMPLEADO TYPE varchar(12) COLLATE "default",
  ALTER COLUMN N_PRESTAMO TYPE varchar(20) COLLATE "default", ALTER COLUMN CMP_ID TYPE varchar(10) COLLATE "default";
ALTER TABLE CMP ALTER COLUMN ID TYPE varchar(10) COLLATE "default", ALTER COLUMN CPTO_K TYPE char(10) COLLATE "default",
  ALTER COLUMN CPTO_I TYPE char(4) COLLATE "default", ALTER COLUMN CPTO_ADIC TYPE char(10) COLLATE "default";
ALTER TABLE LIB ALTER COLUMN EMPLEADO TYPE varchar(12) COLLATE "default",
  ALTER COLUMN N_PRESTAMO TYPE varchar(20) COLLATE "default", ALTER COLUMN REF TYPE varchar(20) COLLATE "default";
ALTER TABLE BALANCES ALTER COLUMN CONCEPT TYPE char(10) COLLATE "default",
  ALTER COLUMN N_PRESTAMO TYPE varchar(20) COLLATE "default";
ALTER TABLE SETTINGS ALTER COLUMN CONCEPT TYPE char(10) COLLATE "default",
  ALTER COLUMN NAME TYPE varchar(40) COLLATE "default", ALTER COLUMN VALUE TYPE varchar(40) COLLATE "default";
ALTER TABLE TAB_N ALTER COLUMN EMPLEADO TYPE varchar(12) COLLATE "default",
  ALTER COLUMN N_PRESTAMO TYPE varchar(20) COLLATE "default", ALTER COLUMN CPTO TYPE varchar(4) COLLATE "default";
-- One loan in ten: its number in mixed case in MSP and LIB, and in BALANCES
-- in lower case with trailing blanks.
UPDATE MSP SET N_PRESTAMO = initcap(N_PRESTAMO) WHERE N_PRESTAMO LIKE '%7';
UPDATE LIB SET N_PRESTAMO = initcap(N_PRESTAMO) WHERE N_PRESTAMO LIKE '%7';
UPDATE BALANCES SET N_PRESTAMO = lower(N_PRESTAMO) || '  ' WHERE N_PRESTAMO LIKE '%7';
VACUUM ANALYZE;
DO $$ BEGIN
  IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'payroll_reader') THEN CREATE ROLE payroll_reader LOGIN; END IF;
  EXECUTE format('GRANT USAGE ON SCHEMA %I TO payroll_reader', current_schema());
END $$;
GRANT SELECT ON MSP, CMP, CPR, TNM, LIB, SETTINGS, SWITCHES, BALANCES, TAB_N TO payroll_reader;
GRANT INSERT, DELETE ON TAB_N TO payroll_reader;
SQL
  ;;
*)
  echo "bench/foreign_payroll.sh: unknown kind $kind" >&2
  exit 2
  ;;
esac
