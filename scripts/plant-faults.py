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

FAULTS = [
    # The scope's delete on SQLite, each filter left out or loosened.
    dict(name="sqlite delete without the period",
         file="host/store/sqlite/liquidation.cpp",
         original='"DELETE FROM TAB_N WHERE CPR_ID = ?1 AND TNM_ID = ?2 AND',
         replacement='"DELETE FROM TAB_N WHERE ?1 IS NOT NULL AND TNM_ID = ?2 AND',
         tests=SCOPE_TESTS),
    dict(name="sqlite delete without the payroll type",
         file="host/store/sqlite/liquidation.cpp",
         original='"DELETE FROM TAB_N WHERE CPR_ID = ?1 AND TNM_ID = ?2 AND',
         replacement='"DELETE FROM TAB_N WHERE CPR_ID = ?1 AND ?2 IS NOT NULL AND',
         tests=SCOPE_TESTS),
    dict(name="sqlite delete without the employee and shard filter",
         file="host/store/sqlite/liquidation.cpp",
         original="CPR_ID = ?1 AND TNM_ID = ?2 AND tarvos_loan_in_scope(EMPLEADO)",
         replacement="CPR_ID = ?1 AND TNM_ID = ?2",
         tests=SCOPE_TESTS),
    dict(name="sqlite delete with LIKE for the period",
         file="host/store/sqlite/liquidation.cpp",
         original='"DELETE FROM TAB_N WHERE CPR_ID = ?1',
         replacement='"DELETE FROM TAB_N WHERE CPR_ID LIKE ?1',
         tests=SCOPE_TESTS),
    dict(name="sqlite delete with LIKE for the payroll type",
         file="host/store/sqlite/liquidation.cpp",
         original="CPR_ID = ?1 AND TNM_ID = ?2 AND tarvos",
         replacement="CPR_ID = ?1 AND TNM_ID LIKE ?2 AND tarvos",
         tests=SCOPE_TESTS),
    # The scope's delete on PostgreSQL.
    dict(name="postgres delete without the period",
         file="host/store/postgres/liquidation.cpp",
         original='"DELETE FROM TAB_N WHERE CPR_ID = $1 AND TNM_ID = $2", keys',
         replacement='"DELETE FROM TAB_N WHERE $1 IS NOT NULL AND TNM_ID = $2", keys',
         tests=SCOPE_TESTS),
    dict(name="postgres delete without the payroll type",
         file="host/store/postgres/liquidation.cpp",
         original='"DELETE FROM TAB_N WHERE CPR_ID = $1 AND TNM_ID = $2", keys',
         replacement='"DELETE FROM TAB_N WHERE CPR_ID = $1 AND $2 IS NOT NULL", keys',
         tests=SCOPE_TESTS),
    dict(name="postgres delete of a filtered run without the period",
         file="host/store/postgres/liquidation.cpp",
         original='"DELETE FROM TAB_N WHERE CPR_ID = $1 AND TNM_ID = $2 AND EMPLEADO = ANY($3)"',
         replacement='"DELETE FROM TAB_N WHERE $1 IS NOT NULL AND TNM_ID = $2 AND EMPLEADO = ANY($3)"',
         tests=SCOPE_TESTS),
    dict(name="postgres delete without the employee and shard filter",
         file="host/store/postgres/liquidation.cpp",
         original="if (scope_.filter.admits_all()) {",
         replacement="if (true) {",
         tests=SCOPE_TESTS),
    dict(name="postgres delete of every employee of the period",
         file="host/store/postgres/liquidation.cpp",
         original="    if (!scope_.filter.admits(employee)) continue;\n",
         replacement="",
         tests=SCOPE_TESTS),
    dict(name="postgres delete with LIKE for the period",
         file="host/store/postgres/liquidation.cpp",
         original='"DELETE FROM TAB_N WHERE CPR_ID = $1 AND TNM_ID = $2", keys',
         replacement='"DELETE FROM TAB_N WHERE CPR_ID LIKE $1 AND TNM_ID = $2", keys',
         tests=SCOPE_TESTS),
    dict(name="postgres delete with LIKE for the employees",
         file="host/store/postgres/liquidation.cpp",
         original="EMPLEADO = ANY($3)",
         replacement="EMPLEADO LIKE ANY($3)",
         tests=SCOPE_TESTS),
    # The filter both engines' deletes ask.
    dict(name="filter without the employee",
         file="host/store/loan_filter.cpp",
         original="(!employee || employee_code == *employee)",
         replacement="true",
         tests=SCOPE_TESTS),
    dict(name="filter without the shard",
         file="host/store/loan_filter.cpp",
         original="(!shard || shard->admits(employee_code))",
         replacement="true",
         tests=SCOPE_TESTS),
    # The CSV's quoting.
    dict(name="csv leaves a quote unquoted",
         file="host/output/csv_writer.cpp",
         original="c == ',' || c == '\"' || ",
         replacement="c == ',' || ",
         tests=r"Csv"),
    dict(name="csv leaves a comma unquoted",
         file="host/output/csv_writer.cpp",
         original="c == ',' || c == '\"' || ",
         replacement="c == '\"' || ",
         tests=r"Csv"),
    dict(name="csv leaves a line end unquoted",
         file="host/output/csv_writer.cpp",
         original=" || c == '\\r' || c == '\\n'",
         replacement="",
         tests=r"Csv"),
    dict(name="csv does not double a quote",
         file="host/output/csv_writer.cpp",
         original="    if (c == '\"') line += '\"';\n",
         replacement="",
         tests=r"Csv"),
    # The report's escaping.
    dict(name="html leaves < as it is",
         file="host/report/html_text.cpp",
         original="case '<': out += \"&lt;\"; break;",
         replacement="case '<': out += c; break;",
         tests=r"Report|Escap"),
    dict(name="html leaves & as it is",
         file="host/report/html_text.cpp",
         original="case '&': out += \"&amp;\"; break;",
         replacement="case '&': out += c; break;",
         tests=r"Report|Escap"),
    # The result reader's scope: a period's rows for diff and report.
    dict(name="sqlite result reader without the payroll type",
         file="host/store/sqlite/result_reader.cpp",
         original="VALOR FROM TAB_N WHERE CPR_ID = ?1 AND TNM_ID = ?2 ",
         replacement="VALOR FROM TAB_N WHERE CPR_ID = ?1 AND ?2 IS NOT NULL ",
         tests=RESULT_TESTS),
    dict(name="sqlite result reader with LIKE for the period",
         file="host/store/sqlite/result_reader.cpp",
         original="VALOR FROM TAB_N WHERE CPR_ID = ?1 AND",
         replacement="VALOR FROM TAB_N WHERE CPR_ID LIKE ?1 AND",
         tests=RESULT_TESTS),
    dict(name="postgres result reader without the payroll type",
         file="host/store/postgres/result_reader.cpp",
         original='"FROM TAB_N WHERE CPR_ID = $1 AND TNM_ID = $2 "',
         replacement='"FROM TAB_N WHERE CPR_ID = $1 AND $2 IS NOT NULL "',
         tests=RESULT_TESTS),
    dict(name="postgres result reader with LIKE for the period",
         file="host/store/postgres/result_reader.cpp",
         original='"FROM TAB_N WHERE CPR_ID = $1 AND TNM_ID = $2 "',
         replacement='"FROM TAB_N WHERE CPR_ID LIKE $1 AND TNM_ID = $2 "',
         tests=RESULT_TESTS),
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
