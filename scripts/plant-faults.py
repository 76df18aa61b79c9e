#!/usr/bin/env python3
"""Plants, one at a time, the faults a hurried edit would make, and tells
which tests catch each.

Each fault is a file, a text that stands exactly once in it and what replaces
that text, and the ctest -R regex of the tests that must catch it.  For each
fault in turn the file is changed in place, the build folder built and those
tests run; the file is written back as it was whatever happens (an error, a
signal, Ctrl-C), and at the end the build is made again from the sources as
they are.  The script refuses to run when a tracked file of the tree differs
from the commit, so that it never writes back over someone's edit.

    plant-faults.py [--build DIR] [--only REGEX] [--list]

Exits 0 when every fault was caught, 1 when one was not (or did not build).
"""

import argparse
import re
import signal
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent

# The tests of a run's scope: the rows it replaces and those it leaves.
SCOPE_TESTS = r"RowsOutsideTheScope|Shard"
# The tests of what diff and report read.
RESULT_TESTS = r"ResultsOfTheScope|Diff|Report|Periods"


def in_file(file, tests, *changes):
    """The faults of one file, each (name, original, replacement), for `tests` to catch."""
    return [dict(name=name, file=file, original=original, replacement=replacement, tests=tests)
            for name, original, replacement in changes]


SQLITE_DELETE = '"DELETE FROM TAB_N WHERE CPR_ID = ?1 AND TNM_ID = ?2 AND'
POSTGRES_DELETE = '"DELETE FROM TAB_N WHERE CPR_ID = $1 AND TNM_ID = $2", keys'
SQLITE_RESULTS = "VALOR FROM TAB_N WHERE CPR_ID = ?1 AND TNM_ID = ?2 "
POSTGRES_RESULTS = '"FROM TAB_N WHERE CPR_ID = $1 AND TNM_ID = $2 "'

FAULTS = [
    # The scope's delete on SQLite, each filter left out or loosened.
    *in_file("host/store/sqlite/liquidation.cpp", SCOPE_TESTS,
             ("sqlite delete without the period", SQLITE_DELETE,
              '"DELETE FROM TAB_N WHERE ?1 IS NOT NULL AND TNM_ID = ?2 AND'),
             ("sqlite delete without the payroll type", SQLITE_DELETE,
              '"DELETE FROM TAB_N WHERE CPR_ID = ?1 AND ?2 IS NOT NULL AND'),
             ("sqlite delete without the employee and shard filter",
              "CPR_ID = ?1 AND TNM_ID = ?2 AND tarvos_loan_in_scope(EMPLEADO)", "CPR_ID = ?1 AND TNM_ID = ?2"),
             ("sqlite delete with LIKE for the period", SQLITE_DELETE,
              '"DELETE FROM TAB_N WHERE CPR_ID LIKE ?1 AND TNM_ID = ?2 AND'),
             ("sqlite delete with LIKE for the payroll type", SQLITE_DELETE,
              '"DELETE FROM TAB_N WHERE CPR_ID = ?1 AND TNM_ID LIKE ?2 AND')),
    # The scope's delete on PostgreSQL.
    *in_file("host/store/postgres/liquidation.cpp", SCOPE_TESTS,
             ("postgres delete without the period", POSTGRES_DELETE,
              '"DELETE FROM TAB_N WHERE $1 IS NOT NULL AND TNM_ID = $2", keys'),
             ("postgres delete without the payroll type", POSTGRES_DELETE,
              '"DELETE FROM TAB_N WHERE CPR_ID = $1 AND $2 IS NOT NULL", keys'),
             ("postgres delete of a filtered run without the period",
              '"DELETE FROM TAB_N WHERE CPR_ID = $1 AND TNM_ID = $2 AND EMPLEADO = ANY($3)"',
              '"DELETE FROM TAB_N WHERE $1 IS NOT NULL AND TNM_ID = $2 AND EMPLEADO = ANY($3)"'),
             ("postgres delete without the employee and shard filter",
              "if (scope_.filter.admits_all()) {", "if (true) {"),
             ("postgres delete of every employee of the period",
              "    if (!scope_.filter.admits(employee)) continue;\n", ""),
             ("postgres delete with LIKE for the period", POSTGRES_DELETE,
              '"DELETE FROM TAB_N WHERE CPR_ID LIKE $1 AND TNM_ID = $2", keys'),
             ("postgres delete with LIKE for the employees", "EMPLEADO = ANY($3)", "EMPLEADO LIKE ANY($3)")),
    # The filter both engines' deletes ask.
    *in_file("host/store/loan_filter.cpp", SCOPE_TESTS,
             ("filter without the employee", "(!employee || employee_code == *employee)", "true"),
             ("filter without the shard", "(!shard || shard->admits(employee_code))", "true")),
    # The CSV's quoting.
    *in_file("host/output/csv_writer.cpp", "Csv",
             ("csv leaves a quote unquoted", "c == ',' || c == '\"' || ", "c == ',' || "),
             ("csv leaves a comma unquoted", "c == ',' || c == '\"' || ", "c == '\"' || "),
             ("csv leaves a line end unquoted", " || c == '\\r' || c == '\\n'", ""),
             ("csv does not double a quote", "    if (c == '\"') line += '\"';\n", "")),
    # The report's escaping.
    *in_file("host/report/html_text.cpp", "Report|Escap",
             ("html leaves < as it is", "case '<': out += \"&lt;\"; break;", "case '<': out += c; break;"),
             ("html leaves & as it is", "case '&': out += \"&amp;\"; break;", "case '&': out += c; break;")),
    # The result reader's scope: a period's rows for diff and report.
    *in_file("host/store/sqlite/result_reader.cpp", RESULT_TESTS,
             ("sqlite result reader without the payroll type", SQLITE_RESULTS,
              "VALOR FROM TAB_N WHERE CPR_ID = ?1 AND ?2 IS NOT NULL "),
             ("sqlite result reader with LIKE for the period", SQLITE_RESULTS,
              "VALOR FROM TAB_N WHERE CPR_ID LIKE ?1 AND TNM_ID = ?2 ")),
    *in_file("host/store/postgres/result_reader.cpp", RESULT_TESTS,
             ("postgres result reader without the payroll type", POSTGRES_RESULTS,
              '"FROM TAB_N WHERE CPR_ID = $1 AND $2 IS NOT NULL "'),
             ("postgres result reader with LIKE for the period", POSTGRES_RESULTS,
              '"FROM TAB_N WHERE CPR_ID LIKE $1 AND TNM_ID = $2 "')),
]

# A line of ctest's list of the tests that failed: "  12 - NAME  # GetParam() = ... (Failed)".
FAILED_TEST = re.compile(r"^\s*\d+ - (\S+).* \((Failed|Timeout|SEGFAULT|Subprocess aborted|Exception|Not Run)\)")
# The throwaway server's fixtures: their failure says nothing of the fault.
FIXTURES = ("postgres_server_start", "postgres_server_stop")


def run(args, cwd):
    return subprocess.run(args, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)


def tree_is_clean():
    status = run(["git", "status", "--porcelain", "--untracked-files=no"], ROOT)
    return status.returncode == 0 and status.stdout.strip() == ""


def plant_and_test(fault, build):
    """('caught', [tests]), ('missed', []), or why neither can be said."""
    path = ROOT / fault["file"]
    original = path.read_bytes()
    text = original.decode()
    if text.count(fault["original"]) != 1:
        return "not found", [f"{fault['file']} does not hold the text once"]
    try:
        path.write_text(text.replace(fault["original"], fault["replacement"]))
        built = run(["cmake", "--build", str(build), "-j", "8"], ROOT)
        if built.returncode != 0:
            return "did not build", built.stdout.splitlines()[-5:]
        tested = run(["ctest", "-j", "8", "-R", fault["tests"], "--no-tests=error", "--timeout", "300"], build)
        failed = [m.group(1) for m in map(FAILED_TEST.match, tested.stdout.splitlines()) if m]
        if any(name in FIXTURES for name in failed):
            return "no test server", tested.stdout.splitlines()[-3:]
        if tested.returncode != 0 and not failed:
            return "ctest failed", tested.stdout.splitlines()[-3:]
        return ("caught", failed) if failed else ("missed", [])
    finally:
        path.write_bytes(original)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=str(ROOT / "build"), help="the build folder (default: build)")
    parser.add_argument("--only", help="plant only the faults whose name matches this regex")
    parser.add_argument("--list", action="store_true", help="list the faults and plant none")
    options = parser.parse_args()
    faults = [f for f in FAULTS if not options.only or re.search(options.only, f["name"])]
    if options.list:
        for f in faults:
            print(f"{f['name']}: {f['file']} (-R '{f['tests']}')")
        return 0
    if not tree_is_clean():
        print("plant-faults: the tree has uncommitted changes; commit or stash them first", file=sys.stderr)
        return 2
    # A SIGTERM unwinds like Ctrl-C, through the restoring finally.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(130))
    build = Path(options.build).resolve()
    results = []
    try:
        for f in faults:
            print(f"planting: {f['name']} ...", flush=True)
            outcome, tests = plant_and_test(f, build)
            results.append((f, outcome, tests))
            print(f"  {outcome}" + (": " + ", ".join(tests[:6]) if tests else "")
                  + (f" (and {len(tests) - 6} more)" if len(tests) > 6 else ""), flush=True)
    finally:
        rebuilt = run(["cmake", "--build", str(build), "-j", "8"], ROOT)
        if rebuilt.returncode != 0:
            print("plant-faults: the build from the restored sources failed", file=sys.stderr)
    print("\nsummary:")
    for f, outcome, tests in results:
        print(f"  {'CAUGHT' if outcome == 'caught' else outcome.upper():13} {f['name']}"
              + (f"  <- {tests[0]}" + (f" +{len(tests) - 1}" if len(tests) > 1 else "") if outcome == "caught" else ""))
    uncaught = [f for f, outcome, _ in results if outcome != "caught"]
    print(f"{len(results) - len(uncaught)} of {len(results)} faults caught")
    return 1 if uncaught else 0


if __name__ == "__main__":
    sys.exit(main())
