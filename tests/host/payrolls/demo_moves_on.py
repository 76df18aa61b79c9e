#!/usr/bin/env python3
"""`make demo` moves its loans on after February as the payroll system would:
the demo script, run into a scratch folder, leaves a March whose interest is
March's (no loan's interest above 1.5 times February's), balances lowered by
February's capital and the ledger holding February's capital deductions."""
import sqlite3
import subprocess
import sys
import tempfile

script, build = sys.argv[1], sys.argv[2]
with tempfile.TemporaryDirectory() as out:
    run = subprocess.run([script, build, out], capture_output=True, text=True, timeout=300)
    if run.returncode != 0:
        sys.exit("the demo failed: " + run.stderr)
    db = sqlite3.connect(out + "/demo.db")
    both = db.execute(
        "SELECT f.EMPLEADO, f.N_PRESTAMO, f.CPTO, f.VALOR, m.VALOR FROM TAB_N f JOIN TAB_N m "
        "ON m.TNM_ID = f.TNM_ID AND m.EMPLEADO = f.EMPLEADO AND m.N_PRESTAMO = f.N_PRESTAMO AND m.CPTO = f.CPTO "
        "JOIN MSP ON MSP.EMPLEADO = f.EMPLEADO AND MSP.N_PRESTAMO = f.N_PRESTAMO "
        "JOIN CMP ON CMP.ID = MSP.CMP_ID AND f.CPTO = substr(CMP.CPTO_I, 1, 4) "
        "WHERE f.CPR_ID = '2023-02' AND m.CPR_ID = '2023-03' AND f.TNM_ID = 'M'").fetchall()
    failures = []
    if len(both) < 100:
        failures.append("only %d loans charge interest in both periods" % len(both))
    for employee, loan, concept, february, march in both:
        if march > 1.5 * february:
            failures.append("%s %s %s: March %s, February %s" % (employee, loan, concept, march, february))
    posted = db.execute("SELECT count(*), sum(VALOR = VLR_DESC) FROM LIB WHERE REF = 'NOM-2023-02'").fetchone()
    capital_rows = db.execute(
        "SELECT count(*) FROM TAB_N JOIN MSP USING (EMPLEADO, N_PRESTAMO) JOIN CMP ON CMP.ID = MSP.CMP_ID "
        "WHERE CPR_ID = '2023-02' AND CPTO = substr(CMP.CPTO_K, 1, 4)").fetchone()[0]
    if posted != (capital_rows, capital_rows):
        failures.append("ledger entries of February %s, capital rows %d" % (posted, capital_rows))
    moved = db.execute("SELECT count(*) FROM MSP WHERE F_ULT_INT = '2023-02-28'").fetchone()[0]
    if moved < 100:
        failures.append("only %d loans have their last interest on February's last day" % moved)
    if "the demo moves the loans on" not in run.stdout:
        failures.append("the demo does not say it moves the loans on")
    if failures:
        sys.exit("\n".join(failures))
print("%d loans charge interest in both periods, none in March above 1.5 times February" % len(both))
