#!/usr/bin/env python3
"""What a person meets first at the command line: `tarvos help COMMAND` (the
manual page at a terminal, the --help elsewhere, status 2 for a name that is
no command), -V, and a progress bar that --no-progress and --quiet silence
and that uses no escape sequence where the terminal takes none.

    command_help_test.py TARVOS
"""
import os
import pty
import re
import select
import subprocess
import sys
import tempfile
import time
import unittest

TARVOS = os.path.abspath(sys.argv[1])


def environment(**changes):
    env = {k: v for k, v in os.environ.items() if k not in ("TERM", "MANPAGER", "PAGER")}
    env.update({k: v for k, v in changes.items() if v is not None})
    return env


def run_on_terminal(arguments, terminal_stream, env, cwd=None):
    """Runs the command with `terminal_stream` ("stdout" or "stderr") on a
    pseudo-terminal, the other on a pipe; (status, terminal bytes, pipe bytes)."""
    leader, follower = pty.openpty()
    streams = {"stdout": subprocess.PIPE, "stderr": subprocess.PIPE, terminal_stream: follower}
    process = subprocess.Popen([TARVOS, *arguments], stdin=subprocess.DEVNULL, env=env, cwd=cwd, **streams)
    os.close(follower)
    shown, deadline = b"", time.monotonic() + 60
    while time.monotonic() < deadline:
        ready, _, _ = select.select([leader], [], [], 1)
        if not ready:
            if process.poll() is not None:
                break
            continue
        try:
            piece = os.read(leader, 65536)
        except OSError:  # the terminal's last writer has gone
            break
        if not piece:
            break
        shown += piece
    os.close(leader)
    other = (process.stderr if terminal_stream == "stdout" else process.stdout).read()
    process.stdout and process.stdout.close()
    process.stderr and process.stderr.close()
    return process.wait(timeout=60), shown, other


def run(*arguments, **kwargs):
    return subprocess.run([TARVOS, *arguments], capture_output=True, text=True, env=environment(), **kwargs)


class Help(unittest.TestCase):
    def test_at_a_terminal_help_shows_the_manual_page(self):
        for command, title in [("liquidate", b"TARVOS-LIQUIDATE(1)"), ("init", b"TARVOS-INIT(1)"), (None, b"TARVOS(1)")]:
            with self.subTest(command=command):
                status, shown, _ = run_on_terminal(["help"] + ([command] if command else []), "stdout",
                                                   environment(MANPAGER="cat", PAGER="cat", MANWIDTH="80"))
                shown = re.sub(rb".\x08", b"", shown)  # man's bold and underline
                self.assertEqual(status, 0)
                self.assertIn(title, shown)
                self.assertIn(b"EXIT STATUS", shown)

    def test_elsewhere_help_writes_the_commands_help(self):
        for command in [[], ["liquidate"], ["init"], ["diff"], ["help"]]:
            with self.subTest(command=command):
                shown = run("help", *command)
                self.assertEqual((shown.returncode, shown.stderr), (0, ""))
                self.assertEqual(shown.stdout, run(*command, "--help").stdout)

    def test_help_of_a_name_that_is_no_command_is_a_command_line_error(self):
        for typed, message in [
                ("liquidat", "tarvos: 'liquidat' is not a tarvos command; did you mean 'liquidate'?\n"),
                ("zzzzzz", "tarvos: 'zzzzzz' is not a tarvos command; the commands are case, init, liquidate, "
                           "explain, runs, diff, report, help\n")]:
            with self.subTest(typed=typed):
                shown = run("help", typed)
                self.assertEqual((shown.returncode, shown.stdout, shown.stderr), (2, "", message))

    def test_capital_v_is_the_version(self):
        version = run("--version")
        self.assertEqual(version.returncode, 0)
        self.assertEqual(run("-V").stdout, version.stdout)


class Progress(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.TemporaryDirectory()
        cls.database = os.path.join(cls.scratch.name, "payroll.db")
        subprocess.run([TARVOS, "init", cls.database, "--demo"], check=True, capture_output=True)

    @classmethod
    def tearDownClass(cls):
        cls.scratch.cleanup()

    def liquidate(self, *options, term):
        status, stderr, stdout = run_on_terminal(
            ["liquidate", self.database, "--period", "2023-02", "--payroll-type", "M", "--csv", "-", *options],
            "stderr", environment(TERM=term), cwd=self.scratch.name)
        self.assertEqual(status, 0, stderr)
        self.assertTrue(stdout.startswith(b"EMPLEADO,N_PRESTAMO,SEQ,CPTO,VALOR\r\n"))
        return stderr

    def test_the_bar_uses_escape_sequences_only_where_the_terminal_takes_them(self):
        self.assertIn(b"\x1b[K", self.liquidate(term="xterm"))
        for term in ["dumb", None, ""]:
            with self.subTest(term=term):
                shown = self.liquidate(term=term)
                self.assertIn(b"\r", shown)  # the bar is drawn, and blanked with spaces
                self.assertNotIn(b"\x1b", shown)
                self.assertIn(b"loans read", shown)

    def test_no_progress_leaves_out_the_bar_and_quiet_the_summary_too(self):
        shown = self.liquidate("--no-progress", term="xterm")
        self.assertNotIn(b"\x1b", shown)
        self.assertNotIn(b"loans/s", shown)
        self.assertIn(b"loans read", shown)
        for quiet in ["--quiet", "-q"]:
            with self.subTest(option=quiet):
                self.assertEqual(self.liquidate(quiet, term="xterm"), b"")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
