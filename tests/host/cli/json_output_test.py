#!/usr/bin/env python3
"""The JSON of `runs`, `liquidate`, `diff` and `explain --json`, read back
with Python's json and held against what the database holds (TAB_N,
TARVOS_RUNS) and against the same command's text or CSV; a concept code that
is not UTF-8 comes back byte for byte through its \\xNN escape.

    json_output_test.py TARVOS
"""
import csv
import io
import json
import os
import re
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import unittest

TARVOS = os.path.abspath(sys.argv[1])
PERIODS = ("2023-02", "2023-03")
CODE = b"K\xc9DU"  # the demo's KEDU, as a byte that is no part of a UTF-8 character


def stored_bytes(text):
    """A text of the JSON back to the bytes it stands for: each \\xNN one byte."""
    return re.sub(rb"\\x([0-9a-f]{2})", lambda m: bytes([int(m.group(1), 16)]), text.encode("utf-8"))


class JsonOutput(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="tarvos-json-")
        cls.failed = False
        cls.db = os.path.join(cls.folder, "payroll.db")
        cls.must("init", cls.db, "--demo")
        with cls.connect() as db:
            code = "CAST(X'%s' AS TEXT)" % CODE.hex()
            db.execute("UPDATE CMP SET CPTO_K = %s WHERE CPTO_K = 'KEDU'" % code)
            for table in ("BALANCES", "SETTINGS"):
                db.execute("UPDATE %s SET CONCEPT = %s WHERE CONCEPT = 'KEDU'" % (table, code))
        cls.summaries = [json.loads(cls.must(*cls.scope(p), "--json", "-q").stdout) for p in PERIODS]
        cls.summaries.append(json.loads(cls.must(*cls.scope("2023-03"), "--employee", "E0002", "--json").stdout))

    @classmethod
    def tearDownClass(cls):
        if cls.failed:
            print("the test's files are kept in", cls.folder, file=sys.stderr)
        else:
            shutil.rmtree(cls.folder)

    def run(self, result=None):
        result = super().run(result)
        if result and not result.wasSuccessful():
            type(self).failed = True
        return result

    @classmethod
    def connect(cls):
        db = sqlite3.connect(cls.db)
        db.text_factory = bytes
        return db

    @classmethod
    def scope(cls, period):
        return ("liquidate", cls.db, "--period", period, "--payroll-type", "M", "--no-progress",
                "--trace", os.path.join(cls.folder, "trace.txt"))

    @classmethod
    def must(cls, *arguments):
        done = subprocess.run([TARVOS, *arguments], capture_output=True, cwd=cls.folder, timeout=120)
        if done.returncode != 0:
            raise AssertionError("tarvos %s: status %d\n%s" % (" ".join(arguments), done.returncode, done.stderr))
        return subprocess.CompletedProcess(done.args, 0, done.stdout.decode("utf-8", "surrogateescape"),
                                           done.stderr)

    def tab_n(self, period, employee=None):
        where = " AND EMPLEADO = ?" if employee else ""
        with self.connect() as db:
            return db.execute("SELECT EMPLEADO, N_PRESTAMO, CPTO, VALOR FROM TAB_N WHERE CPR_ID = ? AND TNM_ID = 'M'"
                              + where + " ORDER BY rowid", (period,) + ((employee,) if employee else ())).fetchall()

    def test_summary_is_the_rows_written(self):
        for period, summary in zip(PERIODS, self.summaries):
            rows = self.tab_n(period)
            totals = {}
            for _, _, code, amount in rows:  # in the order they were written: the same sums, bit for bit
                n, total = totals.get(code, (0, 0.0))
                totals[code] = (n + 1, total + amount)
            self.assertEqual(summary["rows"], len(rows), period)
            self.assertFalse(summary["dry_run"])
            got = {stored_bytes(c["concept_code"]): (c["rows"], c["total"]) for c in summary["concepts"]}
            self.assertEqual(got, totals, period)
            self.assertIn(CODE, got)
            with self.connect() as db:
                run_ids = [r[0].decode() for r in db.execute("SELECT RUN_ID FROM TARVOS_RUNS WHERE CPR_ID = ?",
                                                             (period,))]
            self.assertIn(summary["run_id"], run_ids)

    def test_dry_run_writes_nothing_and_says_so(self):
        before = self.tab_n("2023-03")
        done = self.must(*self.scope("2023-03"), "--dry-run", "--json")
        summary = json.loads(done.stdout)
        self.assertTrue(summary["dry_run"])
        self.assertIsNone(summary["run_id"])
        self.assertNotIn("liquidated", done.stderr.decode())
        self.assertEqual(summary["concepts"], self.summaries[1]["concepts"])
        self.assertEqual(self.tab_n("2023-03"), before)

    def test_csv_on_standard_output_is_refused(self):
        done = subprocess.run([TARVOS, *self.scope("2023-02"), "--json", "--csv", "-"], capture_output=True, text=True)
        self.assertEqual(done.returncode, 2)
        self.assertIn("--csv -", done.stderr)
        self.assertEqual(done.stdout, "")

    def test_runs_are_the_records(self):
        runs = json.loads(self.must("runs", self.db, "--json").stdout)["runs"]
        with self.connect() as db:
            db.row_factory = sqlite3.Row
            records = db.execute("SELECT * FROM TARVOS_RUNS ORDER BY rowid").fetchall()
        self.assertEqual(len(runs), len(records))
        text = {"run_id": "RUN_ID", "run_at": "RUN_AT", "os_user": "OS_USER", "period": "CPR_ID",
                "payroll_type": "TNM_ID", "employee": "EMPLEADO", "shard": "SHARD", "version": "VERSION"}
        counts = {"loans": "LOANS", "loans_with_rows": "LOANS_WITH_ROWS", "rows_written": "ROWS_WRITTEN",
                  "threads": "THREADS", "loans_skipped": "LOANS_SKIPPED"}
        module = {"path": "MODULE_PATH", "file": "MODULE_FILE", "release": "MODULE_RELEASE", "sha256": "MODULE_SHA256"}
        for run, record in zip(runs, records):
            for key, column in text.items():
                self.assertEqual(None if run[key] is None else stored_bytes(run[key]), record[column], key)
            for key, column in counts.items():
                self.assertEqual(run[key], record[column], key)
            for key, column in module.items():
                self.assertEqual(stored_bytes(run["module"][key]), record[column], key)
            self.assertEqual(run["totals_as_stored"].encode(), record["TOTALS"])  # UTF-8, its \\xNN as they are
            stored = json.loads(record["TOTALS"])
            self.assertEqual({t["concept_code"]: t["total"] for t in run["totals"]}, stored)
            self.assertIn("K\\xc9DU", stored)
        listing = self.must("runs", self.db).stdout.splitlines()
        self.assertEqual(len(listing), 1 + len(runs))
        for line, run in zip(listing[1:], runs):
            self.assertTrue(line.startswith(run["run_at"]), line)

    def test_runs_chosen(self):
        every = json.loads(self.must("runs", self.db, "--json").stdout)["runs"]
        cases = {
            "a period": (["--period", "2023-03"], [r for r in every if r["period"] == "2023-03"]),
            "a payroll type": (["--payroll-type", "M"], every),
            "no such payroll type": (["--payroll-type", "m"], []),
            "the last one": (["--last", "1"], every[-1:]),
            "the last two of a period": (["--period", "2023-03", "--last", "2"],
                                         [r for r in every if r["period"] == "2023-03"][-2:]),
            "more than there are": (["--last", "99"], every),
        }
        for name, (options, expected) in cases.items():
            with self.subTest(name):
                got = json.loads(self.must("runs", self.db, "--json", *options).stdout)["runs"]
                self.assertEqual([r["run_id"] for r in got], [r["run_id"] for r in expected])
                listing = self.must("runs", self.db, *options).stdout.splitlines()
                self.assertEqual(len(listing), 1 + len(expected), listing)
        self.assertEqual(len([r for r in every if r["period"] == "2023-03"]), 2)
        done = subprocess.run([TARVOS, "runs", self.db, "--last", "0"], capture_output=True, text=True)
        self.assertEqual(done.returncode, 2, done.stderr)

    def test_diff_is_its_csv(self):
        options = ["diff", self.db, "--from", "2023-02", "--to", "2023-03", "--payroll-type", "M"]
        listing = json.loads(self.must(*options, "--json").stdout)
        lines = list(csv.reader(io.StringIO(self.must(*options, "--csv", "-").stdout, newline="")))[1:]
        changes = [line for line in lines if line[0] != "total"]
        totals = [line for line in lines if line[0] == "total"]
        self.assertGreater(len(changes), 0)
        self.assertEqual(listing["listed"], len(changes))
        amount = lambda text: float(text) if text else None
        code = lambda text: text.encode("utf-8", "surrogateescape")  # the CSV's bytes, as stored
        self.assertEqual([[c["change"], c["employee"], c["loan"], stored_bytes(c["concept_code"]), c["from"], c["to"],
                           c["difference"]] for c in listing["changes"]],
                         [[l[0], l[1], l[2], code(l[3]), amount(l[4]), amount(l[5]), float(l[6])] for l in changes])
        self.assertEqual([[stored_bytes(t["concept_code"]), t["from_total"], t["to_total"], t["difference"]]
                          for t in listing["totals"]],
                         [[code(l[3]), float(l[4]), float(l[5]), float(l[6])] for l in totals])
        self.assertIn("K\\xc9DU", [t["concept_code"] for t in listing["totals"]])
        self.assertEqual(listing["all"]["changed"], sum(t["changed"] for t in listing["totals"]))

    def test_explain_is_the_rows_and_its_text(self):
        options = ["explain", self.db, "--period", "2023-03", "--payroll-type", "M", "--employee", "E0002"]
        loans = [json.loads(line) for line in self.must(*options, "--json").stdout.splitlines()]
        text = self.must(*options).stdout
        rows = self.tab_n("2023-03", "E0002")
        self.assertEqual([(l["employee"].encode(), l["loan"].encode(), stored_bytes(r["concept_code"]), r["amount"])
                          for l in loans for r in l["rows"]], rows)
        self.assertIn(CODE, [row[2] for row in rows])
        self.assertEqual(sum(len(l["trace"]) for l in loans), text.count("  trace line "))
        for loan in loans:
            for line in loan["trace"]:
                self.assertIsNotNone(line["items"], line["as_written"])
                for item in line["items"]:
                    self.assertIn(item["label"], text)
            for line in loan["untraced_steps"]:
                self.assertIn(line, text)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
