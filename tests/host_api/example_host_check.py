#!/usr/bin/env python3
"""The example host in C (examples/run_one_loan.c), which runs a loan through
the C interface from its own buffers and a world of its own, against
`tarvos case` on the same loans: the same rows to the bit, the same trace
lines, loan fields, messages and clipboard.  The loans: the worked examples
when they are there, and random cases of the model's generator.

    example_host_check.py RUN_ONE_LOAN MODULE TARVOS [EXAMPLES_DIR]
"""
import glob
import json
import os
import struct
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "model"))
import random_cases  # noqa: E402

TEXT_FIELDS = {"empleado", "n_prestamo", "pag_interes", "tp_dias", "cpto_k", "cpto_i", "cpto_adic"}
INT_FIELDS = {"amortizacion", "per_i"}


def kind_of(field):
    name = field.lower()
    if name in TEXT_FIELDS:
        return "text"
    if name in INT_FIELDS:
        return "int"
    return "date" if name.startswith("f_") else "real"


def loan_lines(case):
    """The case as the lines run_one_loan reads; None when a text holds a
    TAB or a line end, which its format cannot carry."""
    lines = []
    for record in ["msp", "cmp", "cpr", "tnm"]:
        for field, value in (case.get(record) or {}).items():
            kind = kind_of(field)
            text = "" if value is None else (repr(float(value)) if kind == "real" else str(value))
            lines.append([kind, f"{record.upper()}:{field}", text])
    for s in case.get("settings") or []:
        lines.append(["setting", s.get("concept", ""), s.get("name", ""), s.get("value", "")])
    for name, value in (case.get("switches") or {}).items():
        lines.append(["switch", name, value])
    for b in case.get("balances") or []:
        lines.append(["balance", b.get("concept", ""), b.get("loan", ""), repr(float(b.get("balance", 0)))])
    if "ledger" in case and case["ledger"] is None:
        lines.append(["no-ledger"])
    for row in case.get("ledger") or []:
        r = {k.lower(): v for k, v in row.items()}
        lines.append(["ledger", r.get("empleado", ""), r.get("n_prestamo", ""), r.get("fecha") or "",
                      repr(float(r.get("valor", 0))), repr(float(r.get("vlr_desc", 0))), r.get("ref", "")])
    if any(("\t" in part or "\n" in part or "\r" in part) for line in lines for part in line):
        return None
    return "".join("\t".join(line) + "\n" for line in lines)


def bits(v):
    return struct.pack("<d", float(v))


def example_result(run_one_loan, module, text):
    p = subprocess.run([run_one_loan, module], input=text.encode(), capture_output=True)
    if p.returncode != 0:
        return {"error": p.stderr.decode(errors="replace")}
    result = {"rows": [], "trace": [], "msp": {}, "messages": [], "clipboard": None}
    for line in p.stdout.decode(errors="replace").split("\n")[:-1]:
        kind, _, rest = line.partition("\t")
        if kind == "row":
            concept, amount = rest.split("\t")
            result["rows"].append((concept, bits(amount)))
        elif kind == "trace":
            result["trace"].append(rest)
        elif kind == "message":
            result["messages"].append(rest)
        elif kind == "clipboard":
            result["clipboard"] = rest
        elif kind == "msp":
            field, value = rest.split("\t")
            result["msp"][field] = int(value) if field == "Per_I" else (value or None)
    return result


def command_result(tarvos, case):
    p = subprocess.run([tarvos, "case", "-"], input=json.dumps(case).encode(), capture_output=True)
    if p.returncode != 0:
        return {"error": p.stderr.decode(errors="replace")}
    r = json.loads(p.stdout)
    r["rows"] = [(row["Cpto"], bits(row["Valor"])) for row in r["rows"]]
    return r


def main():
    run_one_loan, module, tarvos = sys.argv[1:4]
    cases = []
    if len(sys.argv) > 4:
        for path in sorted(glob.glob(os.path.join(sys.argv[4], "*.case.json"))):
            with open(path) as f:
                cases.append((os.path.basename(path), json.load(f)))
    cases += [(f"random case {i}", c) for i, c in enumerate(random_cases.generate(20240601, 300))]

    compared, failures = 0, []
    for name, case in cases:
        text = loan_lines(case)
        if text is None:
            continue
        expected, got = command_result(tarvos, case), example_result(run_one_loan, module, text)
        compared += 1
        if "error" in expected or "error" in got:
            if ("error" in expected) != ("error" in got):
                failures.append(f"{name}: tarvos case {expected.get('error', 'ran')}; "
                                f"run_one_loan {got.get('error', 'ran')}")
            continue
        for part in ["rows", "trace", "msp", "messages", "clipboard"]:
            if expected[part] != got[part]:
                failures.append(f"{name}: {part} differ:\n  tarvos case  {expected[part]}\n  run_one_loan {got[part]}")
    for failure in failures[:10]:
        print(failure)
    print(f"{compared} loans compared, {len(failures)} differ")
    return 1 if failures or compared < 100 else 0


if __name__ == "__main__":
    sys.exit(main())
