#!/usr/bin/env python3
"""Differential check: the built module against the reference model on random loan cases.

usage: differential.py TARVOS_BINARY [--cases N] [--seed S] [--show K] [--keep FILE]

Generates N random cases, runs `TARVOS_BINARY case --jsonl FILE` once for all of them and compares
every result line with the model: rows (concept and the exact double), trace lines, the three loan
record fields, whether a message was shown, and the clipboard. Prints the first K mismatches with
their case and ends with `N passed, M failed`; exit status 0 only when every case agrees."""
import argparse
import json
import math
import os
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from deduction_model import run_case  # noqa: E402
from random_cases import generate  # noqa: E402


def amount_bits(v):
    """The double a printed amount reads back as; +inf may come as 1e999 (read as inf)."""
    if isinstance(v, bool) or v is None:
        raise ValueError("not a number: %r" % (v,))
    if isinstance(v, str):
        v = float(v)
    x = float(v)
    if math.isinf(x):
        return "+inf" if x > 0 else "-inf"
    return struct.pack("<d", x).hex()


def same_date(a, b):
    return a == b or (a in (None, "") and b in (None, ""))


def differences(want, got):
    """What differs between the model's result and the module's, as short texts."""
    if not isinstance(got, dict):
        return ["result is not a JSON object: %r" % (got,)]
    if "error" in got:
        return ["module rejected the case: %r" % (got["error"],)]
    errs = []
    rows = got.get("rows")
    if not isinstance(rows, list):
        errs.append("rows missing: %r" % (rows,))
    else:
        try:
            rw = [(r["Cpto"], amount_bits(r["Valor"])) for r in want["rows"]]
            rg = [(r.get("Cpto"), amount_bits(r.get("Valor"))) for r in rows]
        except (ValueError, TypeError, AttributeError) as e:
            rw, rg = None, str(e)
        if rw != rg:
            errs.append("rows: expected %s, got %s"
                        % ([(r["Cpto"], repr(r["Valor"])) for r in want["rows"]], json.dumps(rows)))
    tw, tg = want["trace"], got.get("trace")
    if not isinstance(tg, list):
        errs.append("trace missing: %r" % (tg,))
    elif tw != tg:
        for i in range(max(len(tw), len(tg))):
            w = tw[i] if i < len(tw) else None
            g = tg[i] if i < len(tg) else None
            if w != g:
                errs.append("trace line %d of %d/%d:\n      expected %r\n      got      %r"
                            % (i + 1, len(tw), len(tg), w, g))
                break
    mg = got.get("msp") if isinstance(got.get("msp"), dict) else {}
    for k in ("F_Ult_Dscto", "F_Ult_Int"):
        if not same_date(want["msp"][k], mg.get(k)):
            errs.append("msp.%s: expected %r, got %r" % (k, want["msp"][k], mg.get(k)))
    if want["msp"]["Per_I"] != mg.get("Per_I", 0) or isinstance(mg.get("Per_I"), bool):
        errs.append("msp.Per_I: expected %r, got %r" % (want["msp"]["Per_I"], mg.get("Per_I")))
    if bool(want["messages"]) != bool(got.get("messages")):
        errs.append("messages: expected %r, got %r" % (want["messages"], got.get("messages")))
    if want["clipboard"] != got.get("clipboard"):
        errs.append("clipboard: expected %r, got %r" % (want["clipboard"], got.get("clipboard")))
    return errs


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("binary", metavar="TARVOS_BINARY")
    ap.add_argument("--cases", type=int, default=20000)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--show", type=int, default=5, help="mismatches printed in full (default 5)")
    ap.add_argument("--keep", metavar="FILE", help="write the cases to FILE and keep it")
    ap.add_argument("--timeout", type=float, default=1800.0)
    args = ap.parse_args(argv[1:])

    cases = list(generate(args.seed, args.cases))
    lines = [json.dumps(c, ensure_ascii=False, allow_nan=False) for c in cases]
    if args.keep:
        path = args.keep
    else:
        fd, path = tempfile.mkstemp(prefix="tarvos-cases-", suffix=".jsonl")
        os.close(fd)
    try:
        with open(path, "w", encoding="utf-8") as f:
            f.write("\n".join(lines) + "\n")
        try:
            p = subprocess.run([args.binary, "case", "--jsonl", path], capture_output=True,
                               timeout=args.timeout)
        except (OSError, subprocess.TimeoutExpired) as e:
            print("cannot run %s: %s" % (args.binary, e))
            print("0 passed, %d failed" % len(cases))
            return 1
    finally:
        if not args.keep:
            os.unlink(path)

    out = p.stdout.decode("utf-8", "replace").splitlines()
    if len(out) != len(cases):
        print("module printed %d result lines for %d cases (exit status %d)" % (len(out), len(cases), p.returncode))
        err = p.stderr.decode("utf-8", "replace").strip()
        if err:
            print("stderr: " + err[:2000])

    failed = 0
    shown = 0
    for i, case in enumerate(cases):
        want = run_case(json.loads(lines[i]))
        if i < len(out):
            try:
                got = json.loads(out[i])
            except ValueError:
                got = "unreadable line: " + out[i][:300]
            errs = differences(want, got)
        else:
            errs = ["no result line"]
        if errs:
            failed += 1
            if shown < args.show:
                shown += 1
                print("case %d (seed %d):" % (i + 1, args.seed))
                print("  case: " + lines[i])
                for e in errs:
                    print("  " + e)
    if failed > shown:
        print("... %d more mismatching cases not shown" % (failed - shown))
    print("%d passed, %d failed" % (len(cases) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
