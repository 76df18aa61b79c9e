#!/usr/bin/env python3
"""Runs the reference model on every example case and compares with the expected result.

usage: test_model_examples.py [EXAMPLES_DIR]   (default: ../shared/examples beside the repository)
Prints `N passed, M failed`; exit status 1 when any example disagrees."""
import json
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from deduction_model import run_case  # noqa: E402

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


def main(argv):
    here = argv[1] if len(argv) > 1 else os.path.join(REPO, "..", "shared", "examples")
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
        errs = compare(want, run_case(case))
        if errs:
            bad += 1
            print("%s:" % name)
            for e in errs:
                print("  " + e)
    print("%d passed, %d failed" % (len(names) - bad, bad))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
