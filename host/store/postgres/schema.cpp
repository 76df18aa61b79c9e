#include "host/store/postgres/schema.h"

namespace host {

// The same tables as on SQLite: dates are DATE, reals double precision,
// int32 fields integer, identifiers text.  Texts compare and sort by their
// bytes (COLLATE "C"), as SQLite's do, so that loans come in the same order
// on both engines whatever the database's locale.  Unquoted names fold to
// lower case, so the module's "LIB" and "LIB.FECHA" find them.
//
// Hosts that create the tables at the same moment would race on the
// catalog even with IF NOT EXISTS; the advisory lock (held to the end of
// this one transaction) lets one create them and the others find them made.
// The notices that tables already exist are not shown.
const char* const postgres_schema = R"sql(
SET LOCAL client_min_messages = warning;
SELECT pg_advisory_xact_lock(7318804512907566121);
CREATE TABLE IF NOT EXISTS MSP (
  EMPLEADO text COLLATE "C" NOT NULL, N_PRESTAMO text COLLATE "C" NOT NULL, CMP_ID text COLLATE "C",
  F_INICIO date, VLR_BASE double precision, AMORTIZACION integer, PAG_INTERES text COLLATE "C",
  I double precision, PER_I integer, F_ULT_DSCTO date, F_ULT_INT date, CUOTA double precision,
  PRC_ADIC double precision, TP_DIAS text COLLATE "C",
  PRIMARY KEY (EMPLEADO, N_PRESTAMO));
CREATE TABLE IF NOT EXISTS CMP (
  ID text COLLATE "C" PRIMARY KEY, CPTO_K text COLLATE "C", CPTO_I text COLLATE "C",
  VLR_I_EXC double precision, CPTO_ADIC text COLLATE "C", VLR_MIN_ADIC double precision);
CREATE TABLE IF NOT EXISTS CPR (ID text COLLATE "C" PRIMARY KEY, F_INI date, F_FIN date);
CREATE TABLE IF NOT EXISTS TNM (
  ID text COLLATE "C" PRIMARY KEY, DIV_ADIC double precision, FAC_ADIC double precision, DIAS_MAX double precision);
CREATE TABLE IF NOT EXISTS LIB (
  EMPLEADO text COLLATE "C", N_PRESTAMO text COLLATE "C", FECHA date, VALOR double precision,
  VLR_DESC double precision, REF text COLLATE "C");
CREATE INDEX IF NOT EXISTS LIB_LOAN ON LIB (EMPLEADO, N_PRESTAMO, FECHA);
CREATE TABLE IF NOT EXISTS SETTINGS (
  CONCEPT text COLLATE "C", NAME text COLLATE "C", VALUE text COLLATE "C", PRIMARY KEY (CONCEPT, NAME));
CREATE TABLE IF NOT EXISTS SWITCHES (NAME text COLLATE "C" PRIMARY KEY, VALUE text COLLATE "C");
CREATE TABLE IF NOT EXISTS BALANCES (
  CONCEPT text COLLATE "C", N_PRESTAMO text COLLATE "C", BALANCE double precision, PRIMARY KEY (CONCEPT, N_PRESTAMO));
CREATE TABLE IF NOT EXISTS TAB_N (
  CPR_ID text COLLATE "C" NOT NULL, TNM_ID text COLLATE "C" NOT NULL, EMPLEADO text COLLATE "C" NOT NULL,
  N_PRESTAMO text COLLATE "C" NOT NULL, SEQ integer NOT NULL, CPTO text COLLATE "C", VALOR double precision,
  PRIMARY KEY (CPR_ID, TNM_ID, EMPLEADO, N_PRESTAMO, SEQ));
)sql";

}  // namespace host
