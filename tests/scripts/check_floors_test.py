#!/usr/bin/env python3
"""The floor check on copies of the project: it passes on the tree as it is,
and names an include planted against the floors (upward, and sideways to a
folder of the same floor), a source on no floor, and an include of no file.

    check_floors_test.py SOURCE_ROOT
"""

import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

ROOT = Path(sys.argv.pop(1)).resolve() if len(sys.argv) > 1 else Path(__file__).resolve().parents[2]
CHECK = ROOT / "scripts" / "check-floors.py"


def copy_of_project(into):
    """The tracked files of the project (no build folders, no .git)."""
    listed = subprocess.run(["git", "-C", str(ROOT), "ls-files"], check=True,
                            capture_output=True, text=True).stdout.splitlines()
    for name in listed:
        source = ROOT / name
        if source.is_file():
            (into / name).parent.mkdir(parents=True, exist_ok=True)
            shutil.copy2(source, into / name)


def run_check(root):
    return subprocess.run([sys.executable, str(CHECK), str(root)], capture_output=True, text=True)


class FloorCheck(unittest.TestCase):
    def setUp(self):
        self.scratch = Path(tempfile.mkdtemp(prefix="tarvos-floors-"))
        self.addCleanup(shutil.rmtree, self.scratch)
        copy_of_project(self.scratch)

    def plant(self, path, line):
        file = self.scratch / path
        file.parent.mkdir(parents=True, exist_ok=True)
        text = file.read_text() if file.exists() else ""
        file.write_text(text + line + "\n")
        return len(text.splitlines()) + 1

    def test_the_project_as_it_is_passes(self):
        result = run_check(self.scratch)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_a_planted_include_is_named(self):
        cases = [
            # (file, planted line, what the check must say of it)
            ("outside/runtime/text_ops.cpp", '#include "host/process/terminal.h"', "a floor above it"),
            ("data/working_state.h", '#include "run/routines.h"', "a floor above it"),
            ("host/store/sqlite/connection.cpp", '#include "host/store/postgres/connection.h"',
             "stand side by side"),
            ("host/diff/diff_run.cpp", '#include "host/liquidation/loan_window.h"', "stand side by side"),
            ("outside/functions.cpp", '#include "tests/support/loan_case_fixture.h"', "above every floor"),
            ("host/output/csv_writer.cpp", '#include "host/output/no_such_header.h"', "no file of the project"),
            ("host/new_folder/orphan.cpp", '#include "outside/functions.h"', "stands on no floor"),
        ]
        for path, line, said in cases:
            with self.subTest(path=path, line=line):
                file = self.scratch / path
                kept = file.read_bytes() if file.exists() else None
                number = self.plant(path, line)
                result = run_check(self.scratch)
                self.assertEqual(result.returncode, 1, result.stdout)
                where = path if said == "stands on no floor" else f"{path}:{number}:"
                named = [l for l in result.stdout.splitlines() if l.startswith(where)]
                self.assertEqual(len(named), 1, result.stdout)
                self.assertIn(said, named[0])
                if kept is None:
                    file.unlink()
                else:
                    file.write_bytes(kept)


    def test_a_table_that_is_not_true_is_named(self):
        architecture = self.scratch / "ARCHITECTURE.md"
        text = architecture.read_text()
        architecture.write_text(text.replace("| `host/cli/` |", "| `host/cli/`, `host/gone/` |", 1))
        result = run_check(self.scratch)
        self.assertEqual(result.returncode, 1, result.stdout)
        self.assertIn("the floors name host/gone/, which the project does not hold", result.stdout)


if __name__ == "__main__":
    unittest.main(verbosity=2)
