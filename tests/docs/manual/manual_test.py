#!/usr/bin/env python3
"""The manual says what the command does: every option of every --help is in
its page's OPTIONS, every exit status a command can return is in its page's
EXIT STATUS (the statuses taken from the code), tarvos(1)'s ENVIRONMENT
names every variable the shipped sources read, and every page carries the
date of its release.

    manual_test.py TARVOS SOURCE_DIR PAGES_DIR
"""
import email.utils
import os
import re
import shlex
import signal
import subprocess
import sys
import unittest

from roff_sections import sections

TARVOS, SOURCE, PAGES = sys.argv[1:4]
# What a user needs first, the mechanics after, under HOW IT WORKS.
SECTIONS_OF_A_COMMAND = ["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS", "ENVIRONMENT", "FILES",
                         "EXAMPLES", "HOW IT WORKS", "SEE ALSO"]


def help_of(*command):
    env = dict(os.environ, COLUMNS="100")
    return subprocess.run([TARVOS, *command, "--help"], capture_output=True, text=True, check=True, env=env).stdout


def commands():
    main = help_of()
    body = main.split("Commands:\n", 1)[1]
    return [line.split()[0] for line in body.splitlines() if re.match(r"^  \S", line)]


def page_text(page, number):
    with open(os.path.join(PAGES, "man", f"man{number}", f"{page}.{number}"), encoding="utf-8") as f:
        return f.read()


def terms(section_text):
    """The lines under .TP: the terms of a definition list."""
    lines = section_text.splitlines()
    return [lines[i + 1] for i, line in enumerate(lines[:-1]) if line == ".TP"]


def help_option_names(help_text):
    names = []
    for title in ("Arguments:", "Options:"):
        if title not in help_text:
            continue
        for line in help_text.split(title + "\n", 1)[1].splitlines():
            if line and not line.startswith(" "):
                break
            if re.match(r"^  \S", line):
                first_column = re.split(r"\s{2,}", line.strip())[0]
                names += [word.rstrip(",") for word in first_column.split() if word.startswith("-")] or \
                    [first_column]
    return names


def read(path):
    with open(os.path.join(SOURCE, path), encoding="utf-8") as f:
        return f.read()


def shipped_sources():
    """Every C and C++ source of the module, the outside library and the
    command; the tests' own sources are not shipped."""
    for top in ("run", "interest", "data", "outside", "host", "include"):
        for folder, _, files in os.walk(os.path.join(SOURCE, top)):
            for name in files:
                if name.endswith((".c", ".cpp", ".h")):
                    yield os.path.relpath(os.path.join(folder, name), SOURCE)


def find_source(name):
    """A source found by its file name, wherever it lives in the tree."""
    found = [p for p in shipped_sources() if os.path.basename(p) == name]
    assert len(found) == 1, f"{name}: {found}"
    return found[0]


def exit_status_constants():
    text = read(find_source("exit_status.h"))
    return {name: int(value) for name, value in re.findall(r"constexpr int (\w+) = (\d+);", text)}


def stop_signal_statuses():
    text = read(find_source("stop_signals.cpp"))
    listed = re.search(r"stop_signals\[\] = \{([^}]*)\}", text).group(1)
    return {128 + getattr(signal, name.strip()) for name in listed.split(",")}


def statuses_in(path):
    """The statuses a source returns: literal returns (of a choice too), the exit_status
    constants it names and 128 + a stop signal where it turns a signal into
    a status."""
    text = read(path)
    constants = exit_status_constants()
    found = {int(n) for n in re.findall(r"\breturn \{?(\d+)\s*[;,}]", text)}
    found |= {int(n) for pair in re.findall(r"\breturn [^;?]*\?\s*(\d+)\s*:\s*(\d+)\s*;", text) for n in pair}
    found |= {constants[name] for name in re.findall(r"exit_status::(\w+)", text)}
    if "stopped_by_signal_status" in text or "128 + WTERMSIG" in text:
        found |= stop_signal_statuses()
    return found


# What decides each command's status besides the command's body (tarvos_main.cpp): its command line and
# the code that runs it.
STATUS_SOURCES = {
    "case": ["host/cli/case_command.cpp"],
    "init": ["host/cli/init_command.cpp"],
    "liquidate": ["host/cli/liquidate_command.cpp", find_source("liquidate.cpp"), find_source("stop_signals.cpp")],
    "explain": ["host/cli/explain_command.cpp", find_source("explain_run.cpp")],
    "runs": ["host/cli/runs_command.cpp"],
    "diff": ["host/cli/diff_command.cpp", find_source("dry_run_rows.cpp")],
    "report": ["host/cli/report_command.cpp"],
    "help": ["host/cli/help_command.cpp"],
}


def common_statuses():
    """The command body's own statuses (help, version, parse errors, an exception) and
    those of an output path refused before anything is read."""
    return statuses_in(find_source("tarvos_main.cpp")) | statuses_in(find_source("output_paths.cpp"))


def command_statuses(command):
    found = common_statuses()
    for path in STATUS_SOURCES[command]:
        found |= statuses_in(path)
    if command == "diff":
        # diff --against relays the status of a dry run of liquidate, which
        # says nothing was written where a run would exit 3.
        found |= command_statuses("liquidate") - {exit_status_constants()["rows_without_csv"]}
    return found


def environment_variables():
    """The variables the shipped sources read: getenv("NAME"), getenv(CONSTANT)
    with the constant's text, and environment_number("NAME", ...)."""
    variables, unresolved = set(), []
    texts = {path: read(path) for path in shipped_sources()}
    everything = "\n".join(texts.values())
    for path, text in texts.items():
        if path.endswith("environment_number.h"):
            continue  # the reader itself: its callers name the variables
        variables |= set(re.findall(r'\b(?:getenv|environment_number(?:<[\w:]+>)?)\(\s*"([^"]+)"', text))
        for constant in re.findall(r"\bgetenv\(\s*([A-Za-z_]\w*)\s*\)", text):
            value = re.search(r"\b" + constant + r'\b(?:\[\])?\s*=\s*"([^"]+)"', everything)
            if value:
                variables.add(value.group(1))
            else:
                unresolved.append(f"{path}: getenv({constant})")
    return variables, unresolved


class Manual(unittest.TestCase):
    def test_every_command_has_a_page_with_every_section(self):
        for command in [None] + commands():
            page = "tarvos" + (f"-{command}" if command else "")
            with self.subTest(page=page):
                titles = list(sections(page_text(page, 1)))
                self.assertEqual([t for t in titles if t in SECTIONS_OF_A_COMMAND], SECTIONS_OF_A_COMMAND)
        titles = list(sections(page_text("tarvos", 5)))
        for title in ("NAME", "DESCRIPTION", "TABLES", "SETTINGS", "SEE ALSO"):
            self.assertIn(title, titles)
        self.assertEqual(titles[-2:], ["HOW IT WORKS", "SEE ALSO"])

    def test_every_option_of_every_help_is_in_its_page(self):
        for command in [None] + commands():
            page = "tarvos" + (f"-{command}" if command else "")
            options = sections(page_text(page, 1))["OPTIONS"]
            names = help_option_names(help_of(command) if command else help_of())
            self.assertTrue(names)
            for name in names:
                with self.subTest(page=page, option=name):
                    self.assertRegex(options, r"(?m)^(.*[ ,])?" + re.escape(name) + r"\b")

    def test_every_exit_status_of_a_command_is_in_its_page(self):
        for command in [None] + commands():
            page = "tarvos" + (f"-{command}" if command else "")
            expected = command_statuses(command) if command else common_statuses()
            listed = {int(n) for term in terms(sections(page_text(page, 1))["EXIT STATUS"])
                      for n in re.findall(r"\d+", term)}
            with self.subTest(page=page):
                self.assertEqual(listed, expected)

    def test_every_variable_the_code_reads_is_in_the_environment_section(self):
        variables, unresolved = environment_variables()
        self.assertEqual(unresolved, [])
        self.assertIn("TARVOS_MODULE", variables)  # the scan finds what it must
        environment = sections(page_text("tarvos", 1))["ENVIRONMENT"]
        for variable in sorted(variables):
            with self.subTest(variable=variable):
                self.assertRegex(environment, r"\b" + variable + r"\b")

    def test_every_page_is_dated_the_day_of_its_release(self):
        """The date of .TH is the release's, as the Debian changelog's
        latest entry gives it, not the day of the build."""
        changelog = read("packaging/debian/changelog")
        released = email.utils.parsedate_to_datetime(re.search(r"^ -- .*>  (.*)$", changelog, re.M).group(1))
        for number in ("1", "5"):
            for file in os.listdir(os.path.join(PAGES, "man", f"man{number}")):
                if file.endswith("." + number):
                    header = page_text(file[:-2], number).splitlines()[0]
                    with self.subTest(page=file):
                        self.assertEqual(shlex.split(header)[3], released.strftime("%Y-%m-%d"))

    def test_every_page_a_page_names_is_there(self):
        """Every page a page names, of any section (tarvos_world(3) too), is
        among the pages made: a page, or a function's page that leads to one."""
        made = {f for n in ("1", "3", "5") for f in os.listdir(os.path.join(PAGES, "man", f"man{n}"))
                if not f.endswith(".gz")}
        for number in ("1", "3", "5"):
            for file in os.listdir(os.path.join(PAGES, "man", f"man{number}")):
                if file.endswith("." + number):
                    text = page_text(file[:-2], number)
                    for page, section in re.findall(r"\\fB(tarvos(?:\\-[a-z]+|_[a-z_]+)?)\\fR\(([135])\)", text):
                        with self.subTest(page=file, names=page):
                            self.assertIn(page.replace("\\-", "-") + "." + section, made)

    def test_tarvos_1_names_every_page_of_the_c_interface(self):
        folder = os.path.join(PAGES, "man", "man3")
        group_pages = {f[:-2] for f in os.listdir(folder) if f.endswith(".3") and not
                       page_text(f[:-2], "3").startswith(".so ")}
        self.assertIn("tarvos_world", group_pages)  # the pages the build makes are found
        named = set(re.findall(r"\b(tarvos_\w+)\(3\)", sections(page_text("tarvos", 1))["SEE ALSO"]))
        self.assertEqual(named, group_pages)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
