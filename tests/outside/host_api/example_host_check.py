#!/usr/bin/env python3
"""An example host (examples/run_one_loan.c in C, examples/run_one_loan.py in
Python), which runs a loan through the C interface from its own buffers and a
world of its own, against `tarvos case` on the same loans: the same rows to
the bit, the same trace lines, loan fields, messages and clipboard.  The
loans: the worked examples (every NAME.case.json of the folders named, or the
case files named; a NAME.result.json beside one is what the command must
print for it), and random cases of the model's generator.

    example_host_check.py [--random N] MODULE TARVOS CASES... -- HOST...

HOST is the example host's command line; the module's path is added to it.
N random cases (300 unless told) follow the worked examples.
"""
import glob
import json
import os
import struct
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "model"))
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


def example_result(host, module, text):
    p = subprocess.run(host + [module], input=text.encode(), capture_output=True)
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


def expected_result(case_path):
    """What the worked example's NAME.result.json says the command prints;
    None when there is none.  A message's text comes from the engine, so only
    the messages' count is compared."""
    path = case_path[:-len(".case.json")] + ".result.json"
    if not os.path.exists(path):
        return None
    with open(path) as f:
        r = json.load(f)
    r["rows"] = [(row["Cpto"], bits(row["Valor"])) for row in r["rows"]]
    r["messages"] = len(r["messages"])
    return r


def worked_examples(paths):
    files = []
    for path in paths:
        files += sorted(glob.glob(os.path.join(path, "*.case.json"))) if os.path.isdir(path) else [path]
    for path in files:
        with open(path) as f:
            yield os.path.basename(path), json.load(f), expected_result(path)


def main():
    arguments = sys.argv[1:]
    random_count = 300
    if arguments[0] == "--random":
        random_count, arguments = int(arguments[1]), arguments[2:]
    separator = arguments.index("--")
    module, tarvos = arguments[0:2]
    host = arguments[separator + 1:]
    examples = list(worked_examples(arguments[2:separator]))
    if not examples:
        print("no worked example found")
        return 1
    cases = [(name, case) for name, case, _ in examples]
    cases += [(f"random case {i}", c) for i, c in enumerate(random_cases.generate(20240601, random_count))]

    compared, failures = 0, []
    for name, case in cases:
        text = loan_lines(case)
        if text is None:
            continue
        expected, got = command_result(tarvos, case), example_result(host, module, text)
        compared += 1
        if "error" in expected or "error" in got:
            if ("error" in expected) != ("error" in got):
                failures.append(f"{name}: tarvos case {expected.get('error', 'ran')}; "
                                f"the example host {got.get('error', 'ran')}")
            continue
        for part in ["rows", "trace", "msp", "messages", "clipboard"]:
            if expected[part] != got[part]:
                failures.append(f"{name}: {part} differ:\n  tarvos case  {expected[part]}\n  example host {got[part]}")
    for name, case, result in examples:
        got = command_result(tarvos, case)
        if result is not None and "error" not in got:
            got["messages"] = len(got["messages"])
            for part in ["rows", "trace", "msp", "messages", "clipboard"]:
                if got[part] != result[part]:
                    failures.append(f"{name}: {part} differ from its result file:\n  result file  {result[part]}\n"
                                    f"  tarvos case  {got[part]}")
    for failure in failures[:10]:
        print(failure)
    print(f"{compared} loans compared, {len(failures)} differ")
    # A random case whose texts the loan lines cannot carry is left out;
    # most can.
    return 1 if failures or compared < len(examples) + random_count // 3 else 0


if __name__ == "__main__":
    sys.exit(main())
