#!/usr/bin/env python3
"""Properties of the deduction run that hold whatever the loan, checked on random valid cases.

usage: properties.py TARVOS_BINARY [--cases N] [--seed S] [--show K]

Every case runs in three forms through one `TARVOS_BINARY case --jsonl` call: as generated, with
the capital concept's trace setting "Msp:DEBUG" forced on, and with every trace setting and the
trace switch removed. The generated form runs twice, once at the start and once at the end of the
file, so that a result which depends on the cases run before it shows up. Checked for each case:

- every result is a result, not an error (the cases are valid);
- no row has an amount of 0 or less, and no concept code is longer than 4 characters;
- an interest row holds a whole amount;
- with installment verification on and no installment due (the traced form shows " PAGAR# 0"),
  no row at all;
- no trace line is longer than 1500 characters;
- with tracing off (no trace setting, no trace switch) no trace line at all, and with the capital
  concept's trace on at least the run's first line;
- tracing changes nothing but the trace: rows, loan fields, messages and clipboard are the same
  in all three forms;
- the same case gives the same result both times it runs.

Prints the first K violations and ends with `N passed, M failed`; exit status 0 only when every
case holds every property."""
import argparse
import copy
import json
import math
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from random_cases import generate  # noqa: E402

TRACE_SETTINGS = ("MSP:DEBUG", "MSP:DEBUGINT")
TRACE_SWITCH = "MSPDEBUGINT"


def key(s):
    """Settings and balances match with trailing blanks insignificant and ASCII case ignored."""
    return (s or "").rstrip(" ").translate(str.maketrans("abcdefghijklmnopqrstuvwxyz",
                                                         "ABCDEFGHIJKLMNOPQRSTUVWXYZ"))


def setting(case, concept, name):
    for s in case.get("settings") or []:
        if key(s.get("concept")) == key(concept) and key(s.get("name")) == key(name):
            return s.get("value") or ""
    return ""


def concept_codes(case):
    cmp_ = case.get("cmp") or {}
    return [(cmp_.get(k) or "")[:4] for k in ("Cpto_K", "Cpto_I", "Cpto_Adic")]


def traced(case):
    """The case with the capital concept's trace setting on."""
    c = copy.deepcopy(case)
    cpto_k = (c.get("cmp") or {}).get("Cpto_K") or ""
    c["settings"] = [s for s in c.get("settings") or []
                     if not (key(s.get("concept")) == key(cpto_k) and key(s.get("name")) == "MSP:DEBUG")]
    c["settings"].append({"concept": cpto_k, "name": "Msp:DEBUG", "value": "S"})
    return c


def silent(case):
    """The case with no trace setting and no trace switch."""
    c = copy.deepcopy(case)
    c["settings"] = [s for s in c.get("settings") or [] if key(s.get("name")) not in TRACE_SETTINGS]
    c["switches"] = {k: v for k, v in (c.get("switches") or {}).items() if key(k) != TRACE_SWITCH}
    return c


def whole(v):
    return math.isinf(v) or v == math.floor(v)


def outcome(result):
    """What tracing must not change."""
    return {k: result.get(k) for k in ("rows", "msp", "messages", "clipboard")}


def violations(case, first, again, with_trace, without_trace):
    results = {"generated": first, "again": again, "traced": with_trace, "silent": without_trace}
    for form, r in results.items():
        if not isinstance(r, dict) or "error" in r:
            return ["the %s form gave no result: %r" % (form, r)]
    errs = []
    cpto_k, cpto_i, cpto_adic = concept_codes(case)
    for form, r in results.items():
        for row in r["rows"]:
            if not row["Valor"] > 0:
                errs.append("%s: a row with an amount of 0 or less: %r" % (form, row))
            if len(row["Cpto"]) > 4:
                errs.append("%s: a concept code longer than 4 characters: %r" % (form, row))
            if row["Cpto"] == cpto_i and cpto_i not in (cpto_k, cpto_adic) and not whole(row["Valor"]):
                errs.append("%s: an interest row that is not a whole amount: %r" % (form, row))
        for line in r["trace"]:
            if len(line) > 1500:
                errs.append("%s: a trace line of %d characters" % (form, len(line)))
    verification_on = key(setting(case, (case.get("cmp") or {}).get("Cpto_K"), "Msp:VerificaPag")[:4]) == "S"
    if verification_on and " PAGAR# 0" in with_trace["trace"]:
        for form, r in results.items():
            if r["rows"]:
                errs.append("%s: rows although no installment is due: %r" % (form, r["rows"]))
    if without_trace["trace"]:
        errs.append("silent: trace lines with tracing off: %r" % without_trace["trace"][:2])
    if not with_trace["trace"]:
        errs.append("traced: no trace line with the capital concept's trace on")
    for form in ("traced", "silent"):
        if outcome(results[form]) != outcome(first):
            errs.append("%s: tracing changed the outcome: %r, not %r"
                        % (form, outcome(results[form]), outcome(first)))
    if again != first:
        errs.append("the same case gave another result the second time: %r, then %r" % (first, again))
    return errs


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("binary", metavar="TARVOS_BINARY")
    ap.add_argument("--cases", type=int, default=5000)
    ap.add_argument("--seed", type=int, default=6)
    ap.add_argument("--show", type=int, default=5, help="violating cases printed in full (default 5)")
    args = ap.parse_args(argv[1:])

    cases = list(generate(args.seed, args.cases))
    line = lambda c: json.dumps(c, ensure_ascii=False, allow_nan=False)
    forms = [[line(c) for c in cases], [line(traced(c)) for c in cases],
             [line(silent(c)) for c in cases], [line(c) for c in cases]]
    fd, path = tempfile.mkstemp(prefix="tarvos-properties-", suffix=".jsonl")
    try:
        with os.fdopen(fd, "w", encoding="utf-8") as f:
            for form in forms:
                f.write("\n".join(form) + "\n")
        p = subprocess.run([args.binary, "case", "--jsonl", path], capture_output=True)
    finally:
        os.unlink(path)

    out = p.stdout.decode("utf-8").splitlines()
    n = len(cases)
    if len(out) != 4 * n:
        print("%d result lines for %d case lines (exit status %d): %s"
              % (len(out), 4 * n, p.returncode, p.stderr.decode("utf-8", "replace")[:2000]))
        print("0 passed, %d failed" % n)
        return 1
    results = [json.loads(o) for o in out]

    failed = shown = 0
    for i, case in enumerate(cases):
        errs = violations(case, results[i], results[3 * n + i], results[n + i], results[2 * n + i])
        if errs:
            failed += 1
            if shown < args.show:
                shown += 1
                print("case %d (seed %d): %s" % (i + 1, args.seed, line(case)))
                for e in errs[:5]:
                    print("  " + e)
    if failed > shown:
        print("... %d more violating cases not shown" % (failed - shown))
    print("%d passed, %d failed" % (n - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
