#!/usr/bin/env python3
"""The bash completion of tarvos, through the function bash calls on TAB:
the words it offers where, and every option of every command's --help.

    bash_completion.py COMPLETION_FILE TARVOS
"""
import os
import re
import subprocess
import sys
import tempfile
import unittest

COMPLETION, TARVOS = (os.path.abspath(p) for p in sys.argv[1:3])

OFFER = """source "$1"; shift
COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); COMPREPLY=()
_tarvos
printf '%s\\n' "${COMPREPLY[@]}"
"""


def offered(words, cwd):
    out = subprocess.run(["bash", "-c", OFFER, "offer", COMPLETION, *words], check=True, capture_output=True,
                         text=True, cwd=cwd).stdout
    return sorted(filter(None, out.splitlines()))


class BashCompletion(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        for name in ["payroll.db", "february.csv"]:
            open(os.path.join(self.folder.name, name), "w").close()

    def tearDown(self):
        self.folder.cleanup()

    def test_offers(self):
        cases = [
            (["tarvos", ""], ["case", "diff", "explain", "help", "init", "liquidate", "report", "runs"]),
            (["tarvos", "help", "li"], ["liquidate"]),
            (["tarvos", "li"], ["liquidate"]),
            (["tarvos", "--"], ["--help", "--module", "--version"]),
            (["tarvos", "liquidate", "--p"], ["--payroll-type", "--period"]),
            (["tarvos", "liquidate", "payroll.db", "--on-ledger-error", ""], ["continue", "stop"]),
            (["tarvos", "liquidate", "payroll.db", "--on-ledger-error", "c"], ["continue"]),
            (["tarvos", "liquidate", "payroll.db", "--csv", "f"], ["february.csv"]),
            (["tarvos", "init", "p"], ["payroll.db"]),
            (["tarvos", "--module", "p"], ["payroll.db"]),
            (["tarvos", "case", "--"], ["--help", "--jsonl", "--module"]),
            (["tarvos", "diff", "payroll.db", "--a"], ["--against", "--allow-empty"]),
            (["tarvos", "liquidate", "payroll.db", "--module", "p"], ["payroll.db"]),
        ]
        for words, expected in cases:
            with self.subTest(words=words):
                self.assertEqual(offered(words, self.folder.name), expected)

    def test_every_option_of_every_help_is_offered(self):
        main_help = subprocess.run([TARVOS, "--help"], check=True, capture_output=True, text=True).stdout
        commands = re.findall(r"^  (\w+) ", main_help.split("Commands:")[1], re.M)
        self.assertIn("liquidate", commands)
        for command in [None] + commands:
            args = [command] if command else []
            help_text = subprocess.run([TARVOS, *args, "--help"], check=True, capture_output=True, text=True).stdout
            options = set(re.findall(r"^  (?:-\w, )?(--[\w-]+)", help_text, re.M))
            with self.subTest(command=command):
                self.assertLessEqual(options, set(offered(["tarvos", *args, "--"], self.folder.name)))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
