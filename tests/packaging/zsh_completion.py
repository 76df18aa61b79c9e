#!/usr/bin/env python3
"""The zsh completion of tarvos, in an interactive zsh on a terminal of its
own: the words TAB offers for a few command lines.  Its .zshrc (below) wraps
compadd so that every match offered is written to a file, one file per line
typed.

    zsh_completion.py COMPLETION_FILE
"""
import os
import pty
import select
import signal
import sys
import tempfile
import time
import unittest

COMPLETION = os.path.abspath(sys.argv[1])
SECONDS_A_LINE = 30

ZSHRC = r"""
PS1='' PROMPT2='' RPS1=''
unset zle_bracketed_paste; unsetopt beep
fpath=("${COMPLETION_DIR}" $fpath)
autoload -Uz compinit && compinit -u -D
zstyle ':completion:*' menu no
integer typed=0  # the number of the line being completed
compadd() {
  local -a offered
  builtin compadd -O offered "$@"
  (( ${#offered} )) && print -rl -- "${offered[@]}" >> "$OFFERED/$typed"
  builtin compadd "$@"
}
# zsh empties comppostfuncs after each completion: done_line puts itself back.
done_line() { : >> "$OFFERED/$typed.done"; (( typed++ )); comppostfuncs=(done_line) }
comppostfuncs=(done_line)
bindkey '^I' complete-word
print READY
"""


class ZshCompletion(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.TemporaryDirectory()
        self.folder = os.path.join(self.scratch.name, "work")
        self.offered_dir = os.path.join(self.scratch.name, "offered")
        os.makedirs(self.folder)
        os.makedirs(self.offered_dir)
        for name in ["payroll.db", "february.csv"]:
            open(os.path.join(self.folder, name), "w").close()
        terminal, self.pty = pty.openpty()
        with open(os.path.join(self.scratch.name, ".zshrc"), "w") as f:
            f.write(ZSHRC)
        env = dict(os.environ, ZDOTDIR=self.scratch.name, HOME=self.scratch.name, TERM="dumb",
                   COMPLETION_DIR=os.path.dirname(COMPLETION), OFFERED=self.offered_dir)
        # The terminal is zsh's controlling one, in a session of its own.
        self.zsh, self.pty = pty.fork()
        if self.zsh == 0:
            os.chdir(self.folder)
            os.execvpe("zsh", ["zsh", "-d", "-i"], env)
        self.output = b""
        self.wait_for(lambda: b"READY\r\n" in self.output, "zsh to start")
        self.lines = 0

    def tearDown(self):
        os.killpg(self.zsh, signal.SIGKILL)
        os.waitpid(self.zsh, 0)
        os.close(self.pty)
        self.scratch.cleanup()

    def type(self, data):
        os.write(self.pty, data)

    def wait_for(self, done, what):
        deadline = time.monotonic() + SECONDS_A_LINE
        while not done():
            left = deadline - time.monotonic()
            self.assertGreater(left, 0, f"waited for {what}; the terminal shows:\n{self.output.decode(errors='replace')}")
            if select.select([self.pty], [], [], min(left, 0.2))[0]:
                try:
                    self.output += os.read(self.pty, 65536)
                except OSError:
                    self.fail(f"zsh ended waiting for {what}:\n{self.output.decode(errors='replace')}")

    def offered(self, line):
        """The words TAB offers at the end of `line`."""
        number = self.lines
        self.lines += 1
        self.type(line.encode() + b"\t")
        path = os.path.join(self.offered_dir, str(number))
        self.wait_for(lambda: os.path.exists(path + ".done"), f"the completion of {line!r}")
        self.type(b"\x15")  # ^U: the line is dropped, not run
        if not os.path.exists(path):
            return []
        with open(path) as f:
            return sorted(set(f.read().split()))

    def test_offers(self):
        cases = [
            ("tarvos ", ["case", "diff", "explain", "help", "init", "liquidate", "report", "runs"]),
            ("tarvos li", ["liquidate"]),
            ("tarvos help r", ["report", "runs"]),
            ("tarvos --", ["--help", "--module", "--version"]),
            ("tarvos --module p", ["payroll.db"]),
            ("tarvos liquidate --p", ["--payroll-type", "--period"]),
            ("tarvos liquidate payroll.db --on-ledger-error ", ["continue", "stop"]),
            ("tarvos liquidate payroll.db --on-ledger-error=c", ["continue"]),
            ("tarvos liquidate payroll.db --csv f", ["february.csv"]),
            ("tarvos liquidate payroll.db --trace p", ["payroll.db"]),
            ("tarvos liquidate payroll.db --module f", ["february.csv"]),
            ("tarvos liquidate p", ["payroll.db"]),
            ("tarvos init p", ["payroll.db"]),
            ("tarvos case --", ["--help", "--jsonl", "--module"]),
            ("tarvos diff payroll.db --a", ["--against", "--allow-empty"]),
            ("tarvos liquidate payroll.db --period ", []),
        ]
        for line, expected in cases:
            with self.subTest(line=line):
                self.assertEqual(self.offered(line), expected)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
