#!/usr/bin/env python3
"""The Debian package as an installing machine gets it: built with CPack
from the build tree, unpacked into a scratch root, its control fields and
files, and the command run from inside that root.

    debian_package.py BUILD_DIR
"""
import glob
import os
import subprocess
import sys
import tempfile
import unittest

BUILD = os.path.abspath(sys.argv[1])


def run(*args, **kwargs):
    return subprocess.run(args, check=True, capture_output=True, text=True, **kwargs).stdout


class DebianPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.TemporaryDirectory()
        out = os.path.join(cls.scratch.name, "out")
        run("cpack", "--config", os.path.join(BUILD, "CPackConfig.cmake"), "-G", "DEB", "-B", out)
        cls.deb = glob.glob(os.path.join(out, "tarvos_*.deb"))[0]
        cls.root = os.path.join(cls.scratch.name, "root")
        run("dpkg-deb", "-x", cls.deb, cls.root)
        cls.tarvos = os.path.join(cls.root, "usr", "bin", "tarvos")

    @classmethod
    def tearDownClass(cls):
        cls.scratch.cleanup()

    def field(self, name):
        return run("dpkg-deb", "-f", self.deb, name).strip()

    def test_control_fields(self):
        self.assertEqual(self.field("Package"), "tarvos")
        self.assertRegex(self.field("Maintainer"), r"tarvos .*<.*@.*>")
        depends = self.field("Depends")
        for package in ["libc6", "libstdc++6", "libsqlite3-0", "libpq5", "libelf1"]:
            self.assertIn(package, depends)
        self.assertNotIn("tarvos", depends)

    def test_files_are_the_install_under_usr(self):
        paths = {os.path.relpath(p, self.root) for p in glob.glob(os.path.join(self.root, "**"), recursive=True)}
        libdir = os.path.dirname(next(p for p in paths if p.endswith("libtarvos_outside.so.1")))
        self.assertRegex(libdir, r"^usr/lib/[a-z0-9_]+-linux-gnu$")
        for path in ["usr/bin/tarvos", f"{libdir}/tarvos/1/libtarvos.so", "usr/include/tarvos/tarvos.h",
                     f"{libdir}/pkgconfig/tarvos.pc", f"{libdir}/cmake/tarvos/tarvosConfig.cmake",
                     "usr/share/man/man1/tarvos.1", "usr/share/bash-completion/completions/tarvos",
                     "usr/share/doc/tarvos/copyright"]:
            self.assertIn(path, paths)
        self.assertFalse(any(p.startswith("usr/local") for p in paths))

    def test_command_from_the_root_names_its_module_and_liquidates(self):
        env = {k: v for k, v in os.environ.items() if k != "TARVOS_MODULE"}
        version = run(self.tarvos, "--version", env=env)
        self.assertIn(f"module {os.path.realpath(self.root)}/usr/lib/", version)
        self.assertIn("/tarvos/1/libtarvos.so (TARVOS@F", version)
        db = os.path.join(self.scratch.name, "demo.db")
        run(self.tarvos, "init", db, "--demo", env=env)
        rows = run(self.tarvos, "liquidate", db, "--period", "2023-03", "--payroll-type", "M", "--csv", "-",
                   "--trace", os.path.join(self.scratch.name, "trace.txt"), env=env).splitlines()
        self.assertEqual(rows[0], "EMPLEADO,N_PRESTAMO,SEQ,CPTO,VALOR")
        self.assertGreater(len(rows), 100)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
