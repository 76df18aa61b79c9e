#!/usr/bin/env python3
"""`cmake --install` into a scratch prefix, then the tree as a payroll system
finds it: the files and their SONAME and RUNPATH, the module's export, the
command found relative to itself, and a C host built on the installed header
through pkg-config and through find_package(tarvos CONFIG).

    installed_tree.py BUILD_DIR SOURCE_DIR NEXT_RELEASE_MODULE
"""
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

import c_host

BUILD, SOURCE, NEXT_RELEASE = (os.path.abspath(p) for p in sys.argv[1:4])
RELEASE = "1.0.0"
LOAN = os.path.join(SOURCE, "tests", "packaging", "loan.tsv")


def run(*args, **kwargs):
    return subprocess.run(args, check=True, capture_output=True, text=True, **kwargs).stdout


def dynamic_section(path):
    return run("readelf", "-d", path)


class InstalledTree(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.TemporaryDirectory()
        cls.prefix = os.path.join(cls.scratch.name, "prefix with space")
        run("cmake", "--install", BUILD, "--prefix", cls.prefix)
        cls.libdir = os.path.dirname(glob.glob(os.path.join(cls.prefix, "lib*", "**", "libtarvos_outside.so.1"),
                                               recursive=True)[0])
        cls.module = os.path.join(cls.libdir, "tarvos", "1", "libtarvos.so")

    @classmethod
    def tearDownClass(cls):
        cls.scratch.cleanup()

    def test_files_are_where_a_host_looks(self):
        for path in ["bin/tarvos", "include/tarvos/tarvos.h", "share/man/man1/tarvos.1.gz",
                     "share/man/man1/tarvos-liquidate.1.gz", "share/man/man5/tarvos.5.gz",
                     "share/bash-completion/completions/tarvos", "share/zsh/vendor-completions/_tarvos",
                     "share/man/man3/tarvos_world.3.gz", "share/man/man3/tarvos_world_open.3.gz"]:
            self.assertTrue(os.path.isfile(os.path.join(self.prefix, path)), path)
        for path in ["libtarvos_outside.so", "tarvos/1/libtarvos.so", "pkgconfig/tarvos.pc",
                     "cmake/tarvos/tarvosConfig.cmake"]:
            self.assertTrue(os.path.exists(os.path.join(self.libdir, path)), path)
        headers = [p for p in glob.glob(os.path.join(self.prefix, "**", "*.h"), recursive=True)]
        self.assertEqual([os.path.relpath(h, self.prefix) for h in headers], ["include/tarvos/tarvos.h"])

    def test_module_is_named_by_its_release_and_the_link_names_the_current_one(self):
        self.assertEqual(os.readlink(self.module), f"libtarvos.so.{RELEASE}")
        self.assertTrue(os.path.isfile(os.path.join(self.libdir, "tarvos", "1", f"libtarvos.so.{RELEASE}")))

    def test_two_releases_sit_side_by_side_and_the_command_loads_the_current_one(self):
        prefix = os.path.join(self.scratch.name, "two releases")
        run("cmake", "--install", BUILD, "--prefix", prefix)
        folder = os.path.join(prefix, os.path.relpath(os.path.dirname(self.module), self.prefix))
        tarvos = os.path.join(prefix, "bin", "tarvos")
        env = {k: v for k, v in os.environ.items() if k != "TARVOS_MODULE"}
        # Release 1.1.0 put beside 1.0.0 and made the current one.
        next_file = os.path.join(folder, "libtarvos.so.1.1.0")
        shutil.copyfile(NEXT_RELEASE, next_file)
        os.remove(os.path.join(folder, "libtarvos.so"))
        os.symlink("libtarvos.so.1.1.0", os.path.join(folder, "libtarvos.so"))
        self.assertIn(f"module {os.path.realpath(next_file)} (TARVOS@F", run(tarvos, "--version", env=env))
        # The demo liquidated by 1.1.0; the dry run with 1.0.0, still there,
        # halves every additional charge.
        db = os.path.join(self.scratch.name, "demo.db")
        run(tarvos, "init", "--demo", db, env=env)
        run(tarvos, "liquidate", db, "--period", "2023-03", "--payroll-type", "M", "--trace",
            os.path.join(self.scratch.name, "trace.txt"), env=env)
        listed = run(tarvos, "diff", db, "--period", "2023-03", "--payroll-type", "M", "--against",
                     os.path.join(folder, f"libtarvos.so.{RELEASE}"), "--csv", "-", env=env)
        self.assertIn("\ntotal,,,SVEH,44412,22206,-22206\n", listed)
        # Installing 1.0.0 again makes it current and leaves 1.1.0 as it was.
        with open(NEXT_RELEASE, "rb") as f:
            next_bytes = f.read()
        run("cmake", "--install", BUILD, "--prefix", prefix)
        self.assertEqual(sorted(n for n in os.listdir(folder)),
                         ["libtarvos.so", f"libtarvos.so.{RELEASE}", "libtarvos.so.1.1.0"])
        with open(next_file, "rb") as f:
            self.assertEqual(f.read(), next_bytes)
        self.assertEqual(os.readlink(os.path.join(folder, "libtarvos.so")), f"libtarvos.so.{RELEASE}")
        version = run(tarvos, "--version", env=env)
        self.assertIn(f"module {os.path.realpath(os.path.join(folder, 'libtarvos.so.' + RELEASE))} (TARVOS@F", version)

    def test_only_the_shipped_command_is_installed_and_it_reads_no_test_variable(self):
        # tarvos-test, the command with its test hooks, stays in the build tree.
        self.assertEqual(os.listdir(os.path.join(self.prefix, "bin")), ["tarvos"])
        self.assertEqual(glob.glob(os.path.join(self.prefix, "**", "tarvos-test*"), recursive=True), [])
        with open(os.path.join(self.prefix, "bin", "tarvos"), "rb") as command:
            self.assertNotIn(b"TARVOS_TEST_", command.read())

    def test_outside_library_has_a_soname_and_the_module_links_it(self):
        self.assertIn("Library soname: [libtarvos_outside.so.1]",
                      dynamic_section(os.path.join(self.libdir, "libtarvos_outside.so.1")))
        self.assertIn("Shared library: [libtarvos_outside.so.1]", dynamic_section(self.module))

    def test_no_runpath_names_a_build_or_source_folder(self):
        binaries = [os.path.join(self.prefix, "bin", "tarvos"), self.module,
                    os.path.join(self.libdir, "libtarvos_outside.so.1")]
        for binary in binaries:
            for runpath in re.findall(r"R(?:UN)?PATH\).*\[(.*)\]", dynamic_section(binary)):
                for entry in filter(None, runpath.split(":")):
                    self.assertTrue(entry.startswith("$ORIGIN"), f"{binary}: {entry}")

    def test_module_exports_only_tarvos_at_f(self):
        symbols = sorted(line.split()[-1] for line in run("nm", "-D", "--defined-only", self.module).splitlines())
        self.assertEqual(symbols, ["F", "TARVOS@@F"])

    def test_copied_command_finds_the_installed_module(self):
        env = {k: v for k, v in os.environ.items() if k != "TARVOS_MODULE"}
        version = run(os.path.join(self.prefix, "bin", "tarvos"), "--version", env=env)
        self.assertIn(f"module {os.path.realpath(self.module)} (TARVOS@F, libtarvos_outside.so.1)", version)
        self.assertRegex(version, r"SQLite \d+\.\d+")
        self.assertRegex(version, r"libpq \d+\.\d+")

    def test_c_host_builds_with_pkg_config_and_runs_a_loan(self):
        host = os.path.join(self.scratch.name, "pkg-config-host")
        module = c_host.build_with_pkg_config(SOURCE, self.libdir, host)
        self.assertEqual(os.path.realpath(module), os.path.realpath(self.module))
        with open(LOAN) as loan:
            out = run(host, module, stdin=loan)
        self.assertIn("row\tK01\t500\n", out)

    def test_python_host_runs_a_loan_as_the_c_host_does(self):
        host = os.path.join(self.scratch.name, "c-host")
        module = c_host.build_with_pkg_config(SOURCE, self.libdir, host)
        env = dict(os.environ, TARVOS_OUTSIDE_LIBRARY=os.path.join(self.libdir, "libtarvos_outside.so.1"))
        with open(LOAN) as loan:
            python = run(sys.executable, os.path.join(SOURCE, "examples", "run_one_loan.py"), module, stdin=loan, env=env)
        with open(LOAN) as loan:
            self.assertEqual(python, run(host, module, stdin=loan))
        self.assertIn("row\tK01\t500\n", python)

    def test_c_host_builds_with_find_package(self):
        host, module = c_host.build_with_find_package(SOURCE, self.prefix, os.path.join(self.scratch.name, "consumer"))
        self.assertEqual(os.path.realpath(module), os.path.realpath(self.module))
        with open(LOAN) as loan:
            self.assertIn("row\tI01\t99\n", run(host, module, stdin=loan))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
