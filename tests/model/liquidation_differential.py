#!/usr/bin/env python3
"""Differential check of the payroll liquidation: random payrolls liquidated by the built command
against the independent model of the deduction rules, row by row and trace line by trace line.

usage: liquidation_differential.py TARVOS_BINARY [--payrolls P] [--loans N] [--seed S] [--show K]

Each payroll is a SQLite database made with `tarvos init` and filled with N random loans (the loans of
random_cases.generate: every routine, setting and edge value), their concept sets, balances, ledger
rows and settings, and one period and payroll type. `tarvos liquidate` runs it (with 1, 4 or 8
workers in turn); the model runs each loan on its own, with the payroll's settings, balances and
ledger around it, in the order EMPLEADO, N_PRESTAMO. TAB_N, the CSV and the trace file must equal
what the model gives: concept codes, the exact doubles, every trace line in loan order.
Prints the first K mismatching loans and ends with `N loans agree, M differ`; exit status 0 only when
every loan agrees."""
import argparse
import csv
import io
import math
import os
import sqlite3
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from deduction_model import clip, run_case, upper  # noqa: E402
from random_cases import generate  # noqa: E402

MSP_FIELDS = ["EMPLEADO", "N_Prestamo", "F_Inicio", "Vlr_Base", "Amortizacion", "Pag_Interes", "I", "Per_I",
              "F_Ult_Dscto", "F_Ult_Int", "Cuota", "Prc_Adic", "Tp_Dias"]
CMP_FIELDS = ["Cpto_K", "Cpto_I", "Vlr_I_Exc", "Cpto_Adic", "Vlr_Min_Adic"]
TEXT_FIELDS = {"EMPLEADO", "N_Prestamo", "Pag_Interes", "Tp_Dias", "Cpto_K", "Cpto_I", "Cpto_Adic"}
DATE_FIELDS = {"F_Inicio", "F_Ult_Dscto", "F_Ult_Int", "F_Ini", "F_Fin"}


def stored(value, field):
    """A case member as the payroll database holds it: SQLite keeps no negative zero."""
    if value is None:
        return "" if field in TEXT_FIELDS else None
    if isinstance(value, float) and value == 0.0:
        return 0.0
    if field in DATE_FIELDS and value == "":
        return None
    return value


def key(text):
    """Settings and balances match with trailing blanks and ASCII case ignored."""
    return upper(clip(text or ""))


class RandomPayroll:
    """N random loans gathered into one payroll: one period and payroll type for all, every loan's
    settings, balances and ledger rows pooled (a loan, setting or balance given twice keeps the first)."""

    def __init__(self, seed, loans):
        cases = list(generate(seed, loans))
        self.cpr = {k: stored((cases[0].get("cpr") or {}).get(k), k) for k in ("F_Ini", "F_Fin")}
        self.tnm = {k: stored((cases[0].get("tnm") or {}).get(k), k) for k in ("Div_Adic", "Fac_Adic", "Dias_Max")}
        self.loans, self.settings, self.balances, self.ledger = [], [], [], []
        self.switches = {}
        seen_loans, seen_settings, seen_balances = set(), set(), set()
        for case in cases:
            msp = {f: stored((case.get("msp") or {}).get(f), f) for f in MSP_FIELDS}
            cmp_ = {f: stored((case.get("cmp") or {}).get(f), f) for f in CMP_FIELDS}
            # One loan to the run: the ledger and the balance look-up see the codes without trailing
            # blanks, the balance look-up in either case; a second copy would make the payroll bad.
            loan_key = (key(msp["EMPLEADO"]), key(msp["N_Prestamo"]))
            if loan_key in seen_loans:
                continue
            seen_loans.add(loan_key)
            self.loans.append((msp, cmp_))
            for s in case.get("settings") or []:
                k = (key(s.get("concept")), key(s.get("name")))
                if k not in seen_settings:
                    seen_settings.add(k)
                    self.settings.append({"concept": s.get("concept") or "", "name": s.get("name") or "",
                                          "value": s.get("value") or ""})
            for b in case.get("balances") or []:
                k = (key(b.get("concept")), key(b.get("loan")))
                if k not in seen_balances:
                    seen_balances.add(k)
                    self.balances.append({"concept": b.get("concept") or "", "loan": b.get("loan") or "",
                                          "balance": stored(b.get("balance"), "balance") or 0.0})
            if not self.switches and case.get("switches"):
                self.switches = dict(case["switches"])
            for r in case.get("ledger") or []:
                self.ledger.append({"EMPLEADO": r.get("EMPLEADO") or "", "N_Prestamo": r.get("N_Prestamo") or "",
                                    "FECHA": stored(r.get("FECHA"), "F_Ini"),
                                    "Valor": stored(r.get("Valor"), "Valor") or 0.0,
                                    "Vlr_Desc": stored(r.get("Vlr_Desc"), "Vlr_Desc") or 0.0,
                                    "Ref": r.get("Ref") or ""})
        # The liquidation's order: the key's bytes.
        self.loans.sort(key=lambda lc: (lc[0]["EMPLEADO"].encode("utf-8"), lc[0]["N_Prestamo"].encode("utf-8")))

    def write(self, path):
        db = sqlite3.connect(path)
        db.execute("INSERT INTO CPR VALUES ('P', ?, ?)", (self.cpr["F_Ini"], self.cpr["F_Fin"]))
        db.execute("INSERT INTO TNM VALUES ('T', ?, ?, ?)",
                   (self.tnm["Div_Adic"], self.tnm["Fac_Adic"], self.tnm["Dias_Max"]))
        for i, (msp, cmp_) in enumerate(self.loans):
            db.execute("INSERT INTO CMP VALUES (?, ?, ?, ?, ?, ?)", ["C%d" % i] + [cmp_[f] for f in CMP_FIELDS])
            db.execute("INSERT INTO MSP VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                       [msp["EMPLEADO"], msp["N_Prestamo"], "C%d" % i] + [msp[f] for f in MSP_FIELDS[2:]])
        db.executemany("INSERT INTO SETTINGS VALUES (?, ?, ?)",
                       [(s["concept"], s["name"], s["value"]) for s in self.settings])
        db.executemany("INSERT INTO SWITCHES VALUES (?, ?)", list(self.switches.items()))
        db.executemany("INSERT INTO BALANCES VALUES (?, ?, ?)",
                       [(b["concept"], b["loan"], b["balance"]) for b in self.balances])
        db.executemany("INSERT INTO LIB VALUES (?, ?, ?, ?, ?, ?)",
                       [(r["EMPLEADO"], r["N_Prestamo"], r["FECHA"], r["Valor"], r["Vlr_Desc"], r["Ref"])
                        for r in self.ledger])
        db.commit()
        db.close()

    def expected(self):
        """The model's result of every loan, in loan order, each run with the rows of the payroll
        its look-ups can match (the others cannot change its result)."""
        ledger_by_loan, settings_by_concept, balances_by_key = {}, {}, {}
        for r in self.ledger:
            ledger_by_loan.setdefault((r["EMPLEADO"], r["N_Prestamo"]), []).append(r)
        for s in self.settings:
            settings_by_concept.setdefault(key(s["concept"]), []).append(s)
        for b in self.balances:
            balances_by_key.setdefault((key(b["concept"]), key(b["loan"])), []).append(b)
        for msp, cmp_ in self.loans:
            concepts = {key(cmp_["Cpto_K"]), key(cmp_["Cpto_I"])}
            case = {
                "msp": msp, "cmp": cmp_, "cpr": self.cpr, "tnm": self.tnm,
                "settings": [s for c in concepts for s in settings_by_concept.get(c, [])],
                "switches": self.switches,
                "balances": balances_by_key.get((key(cmp_["Cpto_K"]), key(msp["N_Prestamo"])), []),
                "ledger": ledger_by_loan.get((clip(msp["EMPLEADO"]), clip(msp["N_Prestamo"])), []),
            }
            yield msp, run_case(case)


def bits(x):
    return struct.pack("<d", float(x)).hex()


def check_payroll(binary, seed, loans, threads, show, folder):
    payroll = RandomPayroll(seed, loans)
    path = os.path.join(folder, "payroll-%d.db" % seed)
    init = subprocess.run([binary, "init", path], capture_output=True)
    if init.returncode != 0:
        print("init failed: %s" % init.stderr.decode("utf-8", "replace"))
        return 0, len(payroll.loans)
    payroll.write(path)
    csv_path, trace_path = path + ".csv", path + ".trace"
    args = [binary, "liquidate", path, "--period", "P", "--payroll-type", "T", "--csv", csv_path,
            "--trace", trace_path, "--threads", str(threads), "--skip-invalid"]
    run = subprocess.run(args, capture_output=True, timeout=1800)
    if run.returncode != 0:
        print("payroll %d: liquidate failed (%d): %s" % (seed, run.returncode,
                                                         run.stderr.decode("utf-8", "replace")[:3000]))
        return 0, len(payroll.loans)

    db = sqlite3.connect(path)
    table = {}
    for emp, loan, seq, cpto, valor in db.execute(
            "SELECT EMPLEADO, N_PRESTAMO, SEQ, CPTO, VALOR FROM TAB_N ORDER BY EMPLEADO, N_PRESTAMO, SEQ"):
        table.setdefault((emp, loan), []).append((seq, cpto, bits(valor)))
    db.close()
    with open(csv_path, newline="", encoding="utf-8") as f:
        csv_rows = list(csv.reader(io.StringIO(f.read())))
    with open(trace_path, "rb") as f:
        trace = f.read()

    agree = differ = 0
    expected_trace = []
    expected_csv = [("EMPLEADO", "N_PRESTAMO", "SEQ", "CPTO", "VALOR")]
    for msp, result in payroll.expected():
        k = (msp["EMPLEADO"], msp["N_Prestamo"])
        if not all(math.isfinite(r["Valor"]) for r in result["rows"]):
            # A deduction that is no finite amount makes a bad loan: skipped, it has no rows nor trace.
            result = {"rows": [], "trace": []}
        want = [(i + 1, r["Cpto"], bits(r["Valor"])) for i, r in enumerate(result["rows"])]
        got = table.pop(k, [])
        expected_trace.extend(result["trace"])
        expected_csv.extend((k[0], k[1], str(seq), cpto, amount) for seq, cpto, amount in want)
        if want == got:
            agree += 1
        else:
            differ += 1
            if differ <= show:
                print("payroll %d, loan %r: TAB_N rows %r, the model %r" % (seed, k, got, want))
    for k, rows in table.items():
        differ += 1
        if differ <= show:
            print("payroll %d: TAB_N has rows of a loan the model does not know: %r %r" % (seed, k, rows))

    # The CSV: the same rows, each amount reading back as the model's double.
    got_csv = [tuple(csv_rows[0])] + [(e, n, s, c, bits(float(v))) for e, n, s, c, v in csv_rows[1:]]
    if got_csv != expected_csv:
        differ += 1
        first = next(i for i, (g, w) in enumerate(zip(got_csv + [None] * len(expected_csv), expected_csv)) if g != w)
        print("payroll %d: CSV line %d is %r, the model gives %r"
              % (seed, first + 1, got_csv[first] if first < len(got_csv) else None, expected_csv[first]))
    want_trace = "".join(line + "\n" for line in expected_trace).encode("utf-8")
    if trace != want_trace:
        differ += 1
        got_lines = trace.decode("utf-8", "replace").split("\n")
        for i, line in enumerate(expected_trace):
            if i >= len(got_lines) or got_lines[i] != line:
                print("payroll %d: trace line %d of %d:\n  expected %r\n  got      %r"
                      % (seed, i + 1, len(expected_trace), line, got_lines[i] if i < len(got_lines) else None))
                break
        else:
            print("payroll %d: the trace file has %d lines, the model %d"
                  % (seed, len(got_lines) - 1, len(expected_trace)))
    print("payroll %d: %d loans, %d rows, %d trace lines, %d workers"
          % (seed, len(payroll.loans), len(expected_csv) - 1, len(expected_trace), threads))
    return agree, differ


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("binary", metavar="TARVOS_BINARY")
    ap.add_argument("--payrolls", type=int, default=3)
    ap.add_argument("--loans", type=int, default=1000)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--show", type=int, default=5)
    args = ap.parse_args(argv[1:])

    agree = differ = 0
    with tempfile.TemporaryDirectory(prefix="tarvos-payrolls-") as folder:
        for p in range(args.payrolls):
            seed = args.seed * 1000 + p
            a, d = check_payroll(args.binary, seed, args.loans, [1, 4, 8][p % 3], args.show, folder)
            agree += a
            differ += d
    print("%d loans agree, %d differ" % (agree, differ))
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
