#!/usr/bin/env python3
"""Runs the reference model on every example case and compares with the expected result, then on a
table of values and small runs whose outcome the deduction rules state outright.  With --command,
runs the built command (`TARVOS case FILE`) on the example cases instead, compared the same way.

usage: test_model_examples.py [--command TARVOS] [EXAMPLES_DIR]   (default: tests/worked_examples)
Prints `N passed, M failed`; exit status 1 when anything disagrees."""
import copy
import json
import os
import struct
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from deduction_model import run_case, round_whole, fmt_real, o_fchcomercial, parse_date, fmt_date  # noqa: E402

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def bits(v):
    return struct.pack("<d", float(v))


def same_date(a, b):
    return a == b or (a in (None, "") and b in (None, ""))


def compare(want, got):
    errs = []
    rw = [(r["Cpto"], bits(r["Valor"])) for r in want["rows"]]
    rg = [(r["Cpto"], bits(r["Valor"])) for r in got["rows"]]
    if rw != rg:
        errs.append("rows: expected %r, got %r" % (want["rows"], got["rows"]))
    tw, tg = want["trace"], got["trace"]
    for i in range(max(len(tw), len(tg))):
        w = tw[i] if i < len(tw) else None
        g = tg[i] if i < len(tg) else None
        if w != g:
            errs.append("trace line %d:\n    expected %r\n    got      %r" % (i + 1, w, g))
            break
    for k, v in want["msp"].items():
        if not same_date(v, got["msp"].get(k)):
            errs.append("msp.%s: expected %r, got %r" % (k, v, got["msp"].get(k)))
    if bool(want["messages"]) != bool(got["messages"]):
        errs.append("messages: expected %r, got %r" % (want["messages"], got["messages"]))
    if want["clipboard"] != got["clipboard"]:
        errs.append("clipboard: expected %r, got %r" % (want["clipboard"], got["clipboard"]))
    return errs


# Values the rules state outright; each row is (what, computed, expected).
def _d(text):
    return parse_date(text)


VALUE_TABLE = [
    ("round 14.499999999999998", lambda: round_whole(14.499999999999998), 15.0),
    ("round 0.145*100", lambda: round_whole(0.145 * 100), 15.0),
    ("round 8.8", lambda: round_whole(8.8), 9.0),
    ("round -2.5", lambda: round_whole(-2.5), -3.0),
    ("round 2.5", lambda: round_whole(2.5), 3.0),
    ("round 2**52+1 unchanged", lambda: round_whole(2.0 ** 52 + 1), 2.0 ** 52 + 1),
    ("round inf unchanged", lambda: round_whole(float("inf")), float("inf")),
    ("show 98.56262833675564", lambda: fmt_real(98.56262833675564), "98.5626283367556"),
    ("show 98.56262833675565", lambda: fmt_real(98.56262833675565), "98.5626283367557"),
    ("show 30.0", lambda: fmt_real(30.0), "30"),
    ("show 0.01", lambda: fmt_real(0.01), "0.01"),
    ("show -0.0", lambda: fmt_real(-0.0), "0"),
    ("show 1e21", lambda: fmt_real(1e21), "1000000000000000000000"),
    ("show 1e-7", lambda: fmt_real(1e-7), "0.0000001"),
    ("show -inf", lambda: fmt_real(float("-inf")), "-inf"),
    ("30/360 15.01.2021 + 30", lambda: fmt_date(o_fchcomercial(_d("2021-01-15"), 30)), "15.02.2021"),
    ("30/360 31.01.2021 + 30", lambda: fmt_date(o_fchcomercial(_d("2021-01-31"), 30)), "28.02.2021"),
    ("30/360 28.02.2021 + 30", lambda: fmt_date(o_fchcomercial(_d("2021-02-28"), 30)), "28.03.2021"),
    ("30/360 15.03.2021 - 30", lambda: fmt_date(o_fchcomercial(_d("2021-03-15"), -30)), "15.02.2021"),
    ("30/360 clamps to int32", lambda: o_fchcomercial(_d("2021-01-15"), 2147483647), 2147483647),
    ("day 1 is 01.01.1801", lambda: fmt_date(1), "01.01.1801"),
    ("day 0 shows empty", lambda: fmt_date(0), ""),
    ("9999-12-31 + 1", lambda: fmt_date(_d("9999-12-31") + 1), "01.01.10000"),
]

BASE = {
    "msp": {"EMPLEADO": "E1", "N_Prestamo": "P1", "F_Inicio": "2020-01-01", "F_Ult_Dscto": "2021-01-15",
            "Amortizacion": 30, "Tp_Dias": "J", "Cuota": 500, "Pag_Interes": "A", "I": 24, "Per_I": 15,
            "F_Ult_Int": "2021-01-15"},
    "cmp": {"Cpto_K": "K01", "Cpto_I": "I01"},
    "cpr": {"F_Ini": "2021-02-01", "F_Fin": "2021-02-15"},
    "tnm": {"Div_Adic": 30, "Fac_Adic": 1, "Dias_Max": 30},
    "settings": [{"concept": "K01", "name": "Msp:DEBUG", "value": "S"},
                 {"concept": "K01", "name": "Msp:VerificaPag", "value": "S"},
                 {"concept": "K01", "name": "Msp:CuotasAtrasadas", "value": "S"},
                 {"concept": "I01", "name": "MSP:DebugInt", "value": "S"}],
    "balances": [{"concept": "K01", "loan": "P1", "balance": 10000}],
    "ledger": [],
}


def case_with(msp=None, cmp=None, cpr=None, tnm=None, settings=None, balance=None):
    c = copy.deepcopy(BASE)
    c["msp"].update(msp or {})
    c["cmp"].update(cmp or {})
    c["cpr"].update(cpr or {})
    c["tnm"].update(tnm or {})
    for name, value in (settings or {}).items():
        concept = "I01" if name.startswith("MSP:") else "K01"
        c["settings"] = [s for s in c["settings"] if s["name"] != name]
        if value is not None:
            c["settings"].append({"concept": concept, "name": name, "value": value})
    if balance is not None:
        c["balances"][0]["balance"] = balance
    return c


def has_line(fragment):
    return lambda r: any(fragment in line for line in r["trace"])


def rows_are(*rows):
    return lambda r: [(x["Cpto"], x["Valor"]) for x in r["rows"]] == list(rows)


# Whole runs on the edge cases the rules describe; each row is (what, case, check of the result).
RUN_TABLE = [
    ("28.02.2021 end: limit 02.03.2021", case_with(cpr={"F_Fin": "2021-02-28"}), has_line(" Flimite$ 02.03.2021 ")),
    ("28.02.2024 end: limit 01.03.2024", case_with(cpr={"F_Ini": "2024-02-01", "F_Fin": "2024-02-28"}),
     has_line(" Flimite$ 01.03.2024 ")),
    ("29.02.2024 end: limit 01.03.2024", case_with(cpr={"F_Ini": "2024-02-01", "F_Fin": "2024-02-29"}),
     has_line(" Flimite$ 01.03.2024 ")),
    ("27.02.2021 end: no extra days", case_with(cpr={"F_Fin": "2021-02-27"}), has_line(" Flimite$ 27.02.2021 ")),
    ("J, next 14.02.2021, period to 31.01: no row", case_with(cpr={"F_Ini": "2021-01-01", "F_Fin": "2021-01-31"}),
     rows_are()),
    ("J, due on 15.02: DiasP$ 32, one installment", case_with(),
     has_line(" DiasP$ 32 Nrocuotas$ 1 loc:nrocuotas 1 ")),
    ("J, every 15 days: two installments", case_with(msp={"Amortizacion": 15}),
     has_line(" DiasP$ 32 Nrocuotas$ 2 loc:nrocuotas 2 ")),
    ("overdue count off: Nrocuotas$ 0", case_with(settings={"Msp:CuotasAtrasadas": "Si"}),
     has_line(" Nrocuotas$ 0 loc:nrocuotas 1 ")),
    ("30-day count 31.01 to 30.04: 90", case_with(msp={"Tp_Dias": "", "F_Ult_Dscto": "2021-01-31", "Amortizacion": 1},
                                                   cpr={"F_Ini": "2021-04-01", "F_Fin": "2021-04-30"}),
     has_line(" DiasP$ 90 ")),
    ("30-day count 20.12.2020 to 10.01.2021: 21",
     case_with(msp={"Tp_Dias": "X", "F_Ult_Dscto": "2020-12-20", "Amortizacion": 1},
               cpr={"F_Ini": "2021-01-01", "F_Fin": "2021-01-10"}), has_line(" DiasP$ 21 ")),
    ("30-day count 31.01 to 01.02: 1", case_with(msp={"Tp_Dias": "", "F_Ult_Dscto": "2021-01-31", "Amortizacion": 0},
                                                  cpr={"F_Ini": "2021-02-01", "F_Fin": "2021-02-01"}),
     has_line(" DiasP$ 1 ")),
    ("verification Si is off", case_with(settings={"Msp:VerificaPag": "Si"}, cpr={"F_Fin": "2021-02-10"}),
     rows_are(("K01", 500.0), ("I01", 171.0))),
    ("verification 'S ' is on", case_with(settings={"Msp:VerificaPag": "S "}, cpr={"F_Fin": "2021-02-10"}),
     rows_are()),
    ("no last deduction: start date in its place",
     case_with(msp={"F_Ult_Dscto": None, "F_Inicio": "2021-01-15"}),
     lambda r: r["msp"]["F_Ult_Dscto"] == "2021-01-15" and has_line(" MSP:F_Ult_Dscto  MSP:F_Inicio 15.01.2021")(r)),
    ("day count: january example gives 99",
     case_with(settings={"Msp:VerificaPag": None}, cpr={"F_Ini": "2021-01-01", "F_Fin": "2021-01-31"}),
     rows_are(("K01", 500.0), ("I01", 99.0))),
    ("day count: Per_I 30 not due", case_with(msp={"Per_I": 30}, settings={"Msp:VerificaPag": None},
                                              cpr={"F_Ini": "2021-01-01", "F_Fin": "2021-01-31"}),
     rows_are(("K01", 500.0))),
    ("day count: Per_I 0 takes the period days", case_with(msp={"Per_I": 0}, settings={"Msp:VerificaPag": None}),
     lambda r: r["msp"]["Per_I"] == 15),
    ("day count 30/360 31.01 to 28.02: 27",
     case_with(msp={"Tp_Dias": "j", "F_Ult_Int": "2021-01-31", "Per_I": 1}, settings={"Msp:VerificaPag": None},
               cpr={"F_Ini": "2021-02-01", "F_Fin": "2021-02-28"}), has_line(" DiaAno$ 360 DiaInt$ 27 ")),
    ("method N: 15 days at 24 is 0.01",
     case_with(msp={"Tp_Dias": "j"}, settings={"Msp:VerificaPag": None, "MSP:TpCalcInt": "n"}),
     has_line(" PrcInt$ 0.01 MSP:I 24 DiaAno$ 360 DiaInt$ 15")),
    # the balance itself caps the installment first, so the interest base of 1000 comes from an exclusion
    ("method F lowers the installment to 1020",
     case_with(msp={"Cuota": 1500, "I": 2}, cmp={"Vlr_I_Exc": 1000},
               settings={"Msp:VerificaPag": None, "MSP:TpCalcInt": "F "}, balance=2000),
     has_line("VlrInt$ FINAL 20 SldTtl$ 1000 CuotaK$ 1020 ")),
    ("method F mode V: 60 reduced to 51",
     case_with(msp={"Cuota": 500, "I": 2, "Pag_Interes": "V"}, settings={"Msp:VerificaPag": None, "MSP:TpCalcInt": "f"},
               balance=3000), rows_are(("K01", 500.0), ("I01", 51.0))),
    ("method NO is the day count", case_with(settings={"Msp:VerificaPag": None, "MSP:TpCalcInt": "NO"}),
     has_line(" DiaInt$ ")),
    ("charge over 31 days capped at 30.9 counts 30",
     case_with(msp={"Prc_Adic": 1.5, "Vlr_Base": 20000, "Pag_Interes": ""}, cmp={"Cpto_Adic": "SEGURO"},
               cpr={"F_Ini": "2021-03-01", "F_Fin": "2021-03-31"}, tnm={"Dias_Max": 30.9},
               settings={"Msp:VerificaPag": None}), rows_are(("K01", 500.0), ("SEGU", 0.3))),
    ("charge needs a base above the minimum",
     case_with(msp={"Prc_Adic": 1.5, "Vlr_Base": 1000, "Pag_Interes": ""},
               cmp={"Cpto_Adic": "SEGURO", "Vlr_Min_Adic": 1000}, settings={"Msp:VerificaPag": None}),
     rows_are(("K01", 500.0))),
    ("charge with no divisor is no charge",
     case_with(msp={"Prc_Adic": 1.5, "Vlr_Base": 20000, "Pag_Interes": ""}, cmp={"Cpto_Adic": "SEGURO"},
               tnm={"Div_Adic": 0}, settings={"Msp:VerificaPag": None}), rows_are(("K01", 500.0))),
]


def check_tables():
    bad = []
    for what, got, want in VALUE_TABLE:
        g = got()
        if g != want:
            bad.append("%s: expected %r, got %r" % (what, want, g))
    for what, case, check in RUN_TABLE:
        r = run_case(copy.deepcopy(case))
        if not check(r):
            bad.append("%s: result %s" % (what, json.dumps(r)))
    return len(VALUE_TABLE) + len(RUN_TABLE), bad


def command_result(tarvos, path):
    """What `TARVOS case PATH` prints; a result that names the failure when it prints no JSON."""
    p = subprocess.run([tarvos, "case", path], capture_output=True, text=True, timeout=60)
    try:
        return json.loads(p.stdout)
    except ValueError:
        return {"rows": [], "trace": ["exit %d, output is not JSON: %r" % (p.returncode, (p.stdout or p.stderr)[:200])],
                "msp": {}, "messages": [], "clipboard": None}


def main(argv):
    tarvos = None
    if len(argv) > 2 and argv[1] == "--command":
        tarvos, argv = argv[2], argv[:1] + argv[3:]
    here = argv[1] if len(argv) > 1 else os.path.join(REPO, "tests", "worked_examples")
    names = sorted(f for f in os.listdir(here) if f.endswith(".case.json"))
    if not names:
        print("no example cases in %s" % here)
        return 1
    bad = 0
    for name in names:
        with open(os.path.join(here, name), encoding="utf-8") as f:
            case = json.load(f)
        with open(os.path.join(here, name.replace(".case.json", ".result.json")), encoding="utf-8") as f:
            want = json.load(f)
        got = command_result(tarvos, os.path.join(here, name)) if tarvos else run_case(case)
        errs = compare(want, got)
        if errs:
            bad += 1
            print("%s:" % name)
            for e in errs:
                print("  " + e)
    n_table, table_bad = (0, []) if tarvos else check_tables()
    for e in table_bad:
        print("rule table: " + e)
    print("examples: %d of %d agree; rule table: %d of %d agree"
          % (len(names) - bad, len(names), n_table - len(table_bad), n_table))
    total = len(names) + n_table
    failed = bad + len(table_bad)
    print("%d passed, %d failed" % (total - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
