#!/usr/bin/env python3
"""Which module the command loads: --module over TARVOS_MODULE over the
installed one, a module of another interface or a file that is no module
refused before it is loaded, and the module in use named by --version and
the liquidation's summary.

    module_choice.py TARVOS MODULE NEXT_INTERFACE_MODULE CASE_FILE
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

TARVOS, MODULE, NEXT_MODULE, CASE = (os.path.abspath(p) for p in sys.argv[1:5])


def tarvos(*args, module_variable=None):
    env = {k: v for k, v in os.environ.items() if k != "TARVOS_MODULE"}
    if module_variable:
        env["TARVOS_MODULE"] = module_variable
    return subprocess.run([TARVOS, *args], capture_output=True, text=True, env=env)


class ModuleChoice(unittest.TestCase):
    def test_refused_modules(self):
        cases = [
            (NEXT_MODULE, "it is built against libtarvos_outside.so.2, and this tarvos hosts libtarvos_outside.so.1"),
            (CASE, "it is not an ELF file"),
            ("/nonexistent/libtarvos.so", "No such file or directory"),
        ]
        for path, reason in cases:
            with self.subTest(path=path):
                run = tarvos("--module", path, "case", CASE)
                self.assertEqual(run.returncode, 1)
                self.assertIn(f"the deduction module {path} cannot be used: {reason}", run.stderr)
                self.assertEqual(run.stdout, "")
                version = tarvos("--version", module_variable=path).stdout
                self.assertIn(f"module {path} not loaded", version)

    def test_option_wins_over_variable_and_names_the_module(self):
        with tempfile.TemporaryDirectory() as folder:
            copy = os.path.join(folder, "libtarvos.so")
            shutil.copy(MODULE, copy)
            run = tarvos("--module", copy, "--version", module_variable=NEXT_MODULE)
            self.assertIn(f"module {copy} (TARVOS@F, libtarvos_outside.so.1)", run.stdout)
            by_variable = tarvos("case", CASE, module_variable=copy)
            self.assertEqual(by_variable.returncode, 0, by_variable.stderr)
            self.assertEqual(by_variable.stdout, tarvos("case", CASE).stdout)

    def test_summary_names_the_module(self):
        with tempfile.TemporaryDirectory() as folder:
            db = os.path.join(folder, "demo.db")
            self.assertEqual(tarvos("init", db, "--demo").returncode, 0)
            run = tarvos("liquidate", db, "--period", "2023-03", "--payroll-type", "M",
                         "--trace", os.path.join(folder, "trace.txt"), module_variable=MODULE)
            self.assertEqual(run.returncode, 0, run.stderr)
            self.assertIn(f"  module {MODULE}\n", run.stderr)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
