#!/usr/bin/env python3
"""The Debian packages as an installing machine gets them: built with CPack
from the build tree, checked by lintian, installed with dpkg into a scratch
root, their control fields and files, the command run from inside that
root, a C host built on the development package, and the README's install
command.

    debian_package.py BUILD_DIR SOURCE_DIR
"""
import glob
import gzip
import os
import re
import shlex
import subprocess
import sys
import tempfile
import unittest

import c_host

BUILD, SOURCE = (os.path.abspath(p) for p in sys.argv[1:3])
LOAN = os.path.join(SOURCE, "tests", "packaging", "loan.tsv")
VERSION = "1.0.0"
COMMAND, LIBRARY, DEVELOPMENT, DEBUG = "tarvos", "libtarvos-outside1", "libtarvos-outside-dev", "tarvos-dbg"
PACKAGES = [COMMAND, LIBRARY, DEVELOPMENT, DEBUG]
# The tags lintian -I -E --pedantic may give, each with the first word of
# what it says (where it says anything): strings of others' code, and text
# of ours the compiler cut up, that its spelling check reads as words.
LINTIAN_ALLOWED = {
    # nlohmann-json's own message ("ndarray dimentional vector is not
    # allowed"), compiled into the command with its reader of binary JSON.
    ("spelling-error-in-binary", "dimentional"),
    # " more" of the command's messages ("and 3 more"), stored by the
    # compiler as the four bytes " mor" in one instruction and "e" in the next.
    ("spelling-error-in-binary", "mor"),
}


def run(*args, **kwargs):
    result = subprocess.run(args, capture_output=True, text=True, **kwargs)
    if result.returncode != 0:
        raise AssertionError(f"{shlex.join(args)}: exit status {result.returncode}\n{result.stdout}{result.stderr}")
    return result.stdout


def elf_sections(path):
    return set(re.findall(r"^\s*\[\s*\d+\]\s+(\S+)", run("readelf", "-SW", path), re.M))


def build_id(path):
    return re.search(r"Build ID: ([0-9a-f]+)", run("readelf", "-n", path)).group(1)


class DebianPackages(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.TemporaryDirectory()
        cls.out = os.path.join(cls.scratch.name, "out")
        run("cpack", "--config", os.path.join(BUILD, "CPackConfig.cmake"), "-G", "DEB", "-B", cls.out)
        cls.files = sorted(os.path.basename(p) for p in glob.glob(os.path.join(cls.out, "*.*deb")))
        cls.deb = {name: os.path.join(cls.out, f"{name}_{VERSION}_amd64.deb") for name in PACKAGES}
        cls.root = os.path.join(cls.scratch.name, "root")
        cls.install_with_dpkg()
        cls.libdir = os.path.dirname(glob.glob(os.path.join(cls.root, "usr/lib/*/libtarvos_outside.so.1"))[0])
        cls.tarvos = os.path.join(cls.root, "usr", "bin", "tarvos")

    @classmethod
    def install_with_dpkg(cls):
        """dpkg -i of every package into the scratch root.  Its database
        holds, as installed, the packages of this machine that ours depend
        on, so that dpkg checks every dependency, ours on each other too."""
        admin = os.path.join(cls.root, "var", "lib", "dpkg")
        for folder in ["info", "updates", "triggers"]:
            os.makedirs(os.path.join(admin, folder))
        ours = set(PACKAGES)
        theirs = {re.split(r"[ (]", d.strip())[0] for name in PACKAGES
                  for d in run("dpkg-deb", "-f", cls.deb[name], "Depends").split(",")} - ours - {""}
        with open(os.path.join(admin, "status"), "w") as status:
            for name in sorted(theirs):
                status.write(run("dpkg-query", "-s", name).strip() + "\n\n")
                full_name = run("dpkg-query", "-W", "-f", "${binary:Package}", name)
                for listing in ["list", "md5sums"]:
                    open(os.path.join(admin, "info", f"{full_name}.{listing}"), "w").close()
        open(os.path.join(admin, "available"), "w").close()
        cls.dpkg = ["dpkg", f"--root={cls.root}", "--log=/dev/null", "--force-not-root"]
        run(*cls.dpkg, "-i", *cls.deb.values())

    @classmethod
    def tearDownClass(cls):
        cls.scratch.cleanup()

    def field(self, name, field):
        return run("dpkg-deb", "-f", self.deb[name], field).strip()

    def control_file(self, name, control):
        with tempfile.TemporaryDirectory() as folder:
            run("dpkg-deb", "-e", self.deb[name], folder)
            path = os.path.join(folder, control)
            if not os.path.exists(path):
                return None
            with open(path) as f:
                return f.read()

    def contents(self, name):
        return set(run(*self.dpkg, "-L", name).split())

    def test_the_packages_are_these_four(self):
        self.assertEqual(self.files, sorted(os.path.basename(p) for p in self.deb.values()))

    def test_every_package_passes_lintian_pedantic(self):
        # Lintian leaves files of its own in its TMPDIR: a folder of the scratch.
        lintian_tmp = os.path.join(self.scratch.name, "lintian-tmp")
        os.makedirs(lintian_tmp, exist_ok=True)
        result = subprocess.run(["lintian", "-I", "-E", "--pedantic", "--fail-on", "none", "--no-cfg", *self.deb.values()],
                                capture_output=True, text=True, env={**os.environ, "TMPDIR": lintian_tmp})
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        tags = re.findall(r"^[A-Z]: (\S+): (\S+) ?(.*)$", result.stdout, re.M)
        unexpected = [" ".join(t) for t in tags if (t[1], t[2].split(" ")[0]) not in LINTIAN_ALLOWED]
        self.assertEqual(unexpected, [], result.stdout)

    def test_binaries_are_hardened_and_hold_no_comment(self):
        for binary in self.binaries():
            self.assertNotIn(".comment", elf_sections(binary), binary)
            self.assertRegex(run("readelf", "-dW", binary), r"\(FLAGS\)\s+BIND_NOW", binary)
        self.assertRegex(run("readelf", "-sW", "--dyn-syms", self.tarvos), r"__\w+_chk@", "tarvos is not fortified")

    def test_the_library_lists_its_symbols_since_this_release(self):
        symbols = self.control_file(LIBRARY, "symbols").splitlines()
        self.assertEqual(symbols[:2], [f"libtarvos_outside.so.1 {LIBRARY} #MINVER#",
                                       f"* Build-Depends-Package: {DEVELOPMENT}"])
        exported = run("nm", "-D", "--defined-only", "--format=posix",
                       os.path.join(self.libdir, "libtarvos_outside.so.1")).splitlines()
        self.assertEqual(symbols[2:], sorted(f" {line.split()[0]}@Base {VERSION}" for line in exported))
        self.assertIn(f" tarvos_call@Base {VERSION}", symbols)

    def test_dpkg_installed_every_package_whole(self):
        for name in PACKAGES:
            self.assertEqual(run(*self.dpkg, "-s", name).splitlines()[1], "Status: install ok installed")
        self.assertEqual(run(*self.dpkg, "--audit"), "")
        # Every installed file matches its package's md5sums.
        self.assertEqual(run(*self.dpkg, "--verify"), "")

    def test_control_fields(self):
        depends = {name: self.field(name, "Depends") for name in PACKAGES}
        for name in PACKAGES:
            self.assertEqual(self.field(name, "Source"), "tarvos")
            self.assertEqual(self.field(name, "Version"), VERSION)
            self.assertRegex(self.field(name, "Maintainer"), r"^tarvos .*<[^@]+@[^@]+\.[a-z]+>$")
        self.assertEqual(self.field(LIBRARY, "Section"), "libs")
        self.assertEqual(self.field(DEVELOPMENT, "Section"), "libdevel")
        self.assertEqual(self.field(DEBUG, "Section"), "debug")
        for package in ["libc6", "libstdc++6", "libsqlite3-0", "libpq5", f"{LIBRARY} (= {VERSION})"]:
            self.assertIn(package, depends[COMMAND])
        # The check of a module file, tarvos_module_open, is the library's.
        for package in ["libc6", "libstdc++6", "libsqlite3-0", "libpq5", "libelf1"]:
            self.assertIn(package, depends[LIBRARY])
        self.assertNotIn("tarvos", depends[LIBRARY])
        # The CMake package imports tarvos::module, which is in the command's package.
        for name in [DEVELOPMENT, DEBUG]:
            self.assertIn(f"{LIBRARY} (= {VERSION})", depends[name])
            self.assertIn(f"{COMMAND} (= {VERSION})", depends[name])

    def test_the_library_has_shlibs_and_the_ldconfig_trigger_and_no_maintainer_scripts(self):
        self.assertEqual(self.control_file(LIBRARY, "shlibs"), f"libtarvos_outside 1 {LIBRARY} (>= {VERSION})\n")
        self.assertEqual(self.control_file(LIBRARY, "triggers"), "activate-noawait ldconfig\n")
        for name in PACKAGES:
            for script in ["preinst", "postinst", "prerm", "postrm"]:
                self.assertIsNone(self.control_file(name, script), f"{name} {script}")

    def test_each_package_holds_its_own_files(self):
        libdir = "/" + os.path.relpath(self.libdir, self.root)
        self.assertRegex(libdir, r"^/usr/lib/[a-z0-9_]+-linux-gnu$")
        wanted = {
            COMMAND: ["/usr/bin/tarvos", f"{libdir}/tarvos/1/libtarvos.so", f"{libdir}/tarvos/1/libtarvos.so.{VERSION}",
                      "/usr/share/man/man1/tarvos.1.gz", "/usr/share/man/man1/tarvos-liquidate.1.gz",
                      "/usr/share/man/man5/tarvos.5.gz",
                      "/usr/share/bash-completion/completions/tarvos", "/usr/share/zsh/vendor-completions/_tarvos"],
            LIBRARY: [f"{libdir}/libtarvos_outside.so.1", f"{libdir}/libtarvos_outside.so.1.0.0"],
            DEVELOPMENT: ["/usr/include/tarvos/tarvos.h", f"{libdir}/libtarvos_outside.so",
                          f"{libdir}/pkgconfig/tarvos.pc", f"{libdir}/cmake/tarvos/tarvosConfig.cmake",
                          "/usr/share/man/man3/tarvos_call.3.gz", "/usr/share/man/man3/tarvos_world_open.3.gz"],
            DEBUG: [],
        }
        for name, paths in wanted.items():
            contents = self.contents(name)
            for path in paths + [f"/usr/share/doc/{name}/copyright", f"/usr/share/doc/{name}/changelog.gz"]:
                self.assertIn(path, contents, name)
            for other in set(PACKAGES) - {name}:
                self.assertFalse(contents & set(wanted[other]), f"{name} holds files of {other}")
            self.assertFalse(any(p.startswith("/usr/local") for p in contents))
        self.assertEqual(os.readlink(os.path.join(self.libdir, "libtarvos_outside.so")), "libtarvos_outside.so.1")
        self.assertEqual(os.readlink(os.path.join(self.libdir, "tarvos", "1", "libtarvos.so")), f"libtarvos.so.{VERSION}")

    def test_no_package_holds_the_test_command_and_the_command_reads_no_test_variable(self):
        for name in PACKAGES:
            self.assertFalse([p for p in self.contents(name) if "tarvos-test" in p], name)
        self.assertEqual([p for p in self.contents(COMMAND) if p.startswith("/usr/bin/")], ["/usr/bin/tarvos"])
        with open(self.tarvos, "rb") as command:
            self.assertNotIn(b"TARVOS_TEST_", command.read())

    def binaries(self):
        return [self.tarvos, os.path.join(self.libdir, "tarvos", "1", f"libtarvos.so.{VERSION}"),
                os.path.join(self.libdir, "libtarvos_outside.so.1.0.0")]

    def test_binaries_are_stripped_and_their_debug_information_is_in_the_debug_package(self):
        binaries = self.binaries()
        debug_files = {p for p in self.contents(DEBUG) if p.endswith(".debug")}
        self.assertEqual(len(debug_files), len(binaries))
        for binary in binaries:
            sections = elf_sections(binary)
            self.assertFalse({s for s in sections if s.startswith(".debug")} | {".symtab"} & sections, binary)
            identity = build_id(binary)
            debug_file = f"/usr/lib/debug/.build-id/{identity[:2]}/{identity[2:]}.debug"
            self.assertIn(debug_file, debug_files, binary)
            path = os.path.join(self.root, debug_file[1:])
            self.assertEqual(build_id(path), identity)
            self.assertIn(".debug_info", elf_sections(path))

    def test_manual_page_and_changelogs_are_compressed_to_the_same_bytes_every_time(self):
        manual = sorted(glob.glob(os.path.join(self.root, "usr/share/man/man*/*.gz")))
        self.assertGreater(len(manual), 2)
        pages = manual + [os.path.join(self.root, f"usr/share/doc/{name}/changelog.gz") for name in PACKAGES]
        for path in pages:
            with open(path, "rb") as f:
                header = f.read(10)
            # gzip -9n: no file name and no time stamp; the most compression.
            self.assertEqual(header[3] & 0x08, 0, path)
            self.assertEqual(header[4:8], b"\0\0\0\0", path)
            self.assertEqual(header[8], 2, path)
        with gzip.open(os.path.join(self.root, "usr/share/man/man1/tarvos.1.gz"), "rt") as page:
            self.assertRegex(page.read(), r'^\.TH "TARVOS" "1"')
        for path in pages[len(manual):]:
            with gzip.open(path, "rt") as changelog:
                self.assertTrue(changelog.read().startswith(f"tarvos ({VERSION}) "), path)

    def test_command_from_the_root_names_its_module_and_liquidates(self):
        env = {k: v for k, v in os.environ.items() if k != "TARVOS_MODULE"}
        version = run(self.tarvos, "--version", env=env)
        self.assertIn(f"module {os.path.realpath(self.root)}/usr/lib/", version)
        self.assertIn(f"/tarvos/1/libtarvos.so.{VERSION} (TARVOS@F", version)
        db = os.path.join(self.scratch.name, "demo.db")
        run(self.tarvos, "init", db, "--demo", env=env)
        rows = run(self.tarvos, "liquidate", db, "--period", "2023-03", "--payroll-type", "M", "--csv", "-",
                   "--trace", os.path.join(self.scratch.name, "trace.txt"), env=env).splitlines()
        self.assertEqual(rows[0], "EMPLEADO,N_PRESTAMO,SEQ,CPTO,VALOR")
        self.assertGreater(len(rows), 100)

    def test_c_host_builds_on_the_development_package(self):
        module = os.path.join(self.libdir, "tarvos", "1", "libtarvos.so")
        host = os.path.join(self.scratch.name, "pkg-config-host")
        self.assertEqual(os.path.realpath(c_host.build_with_pkg_config(SOURCE, self.libdir, host)),
                         os.path.realpath(module))
        with open(LOAN) as loan:
            self.assertIn("row\tK01\t500\n", run(host, module, stdin=loan))
        host, found = c_host.build_with_find_package(SOURCE, os.path.join(self.root, "usr"),
                                                     os.path.join(self.scratch.name, "consumer"))
        self.assertEqual(os.path.realpath(found), os.path.realpath(module))
        with open(LOAN) as loan:
            self.assertIn("row\tI01\t99\n", run(host, module, stdin=loan))

    def test_readme_install_command_names_the_command_and_its_library(self):
        with open(os.path.join(SOURCE, "README.md")) as f:
            line = next(line for line in f if line.startswith("sudo apt install "))
        arguments = shlex.split(line, comments=True)[3:]
        files = [p for a in arguments for p in glob.glob(os.path.join(self.out, a.removeprefix("./build/")))]
        self.assertEqual(sorted(files), sorted([self.deb[COMMAND], self.deb[LIBRARY]]), line)
        # apt resolves them with this machine's packages, installing nothing.
        simulation = run("apt-get", "install", "--simulate", "--no-install-recommends", *files)
        for name in [COMMAND, LIBRARY]:
            self.assertRegex(simulation, rf"(?m)^Inst {name} \({VERSION} |^{name} is already the newest")
        self.assertNotIn("Remv ", simulation)

if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
