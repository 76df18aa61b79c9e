#!/usr/bin/env python3
"""The module file the command loads is checked before anything of it runs:
opened once without blocking, refused unless it is a regular file, a shared
object for this machine that links libtarvos_outside.so.1 and defines TARVOS,
a global function, in version F; that same file is then loaded.  Each module
file built here leaves a marker when its constructor runs, and traps after it
when asked to.

    module_files.py TARVOS MODULE CASE_FILE NAME=FILE...
"""
import os
import platform
import shutil
import subprocess
import sys
import tempfile
import unittest

TARVOS, MODULE, CASE = (os.path.abspath(p) for p in sys.argv[1:4])
FILES = dict(arg.split("=", 1) for arg in sys.argv[4:])
# Bounds a command that would wait for ever (on a FIFO, say).
TIMEOUT_SECONDS = 30


def tarvos(*args, module=None, marker=None, trap=False, loader_debug=False):
    env = {k: v for k, v in os.environ.items() if not k.startswith("TARVOS_") and k != "LD_DEBUG"}
    if loader_debug:
        env["LD_DEBUG"] = "files"
    if module is not None:
        env["TARVOS_MODULE"] = module
    if marker is not None:
        env["TARVOS_TEST_MODULE_MARKER"] = marker
    if trap:
        env["TARVOS_TEST_MODULE_TRAP"] = "1"
    try:
        return subprocess.run([TARVOS, *args], capture_output=True, text=True, env=env, timeout=TIMEOUT_SECONDS)
    except subprocess.TimeoutExpired:
        raise AssertionError(f"tarvos {' '.join(args)} still runs after {TIMEOUT_SECONDS} s")


def other_machine_copy(source, target):
    """A copy of `source` whose ELF header names another machine."""
    with open(source, "rb") as f:
        image = bytearray(f.read())
    other = 62 if platform.machine() != "x86_64" else 183  # EM_X86_64, EM_AARCH64
    image[18:20] = other.to_bytes(2, "little" if image[5] == 1 else "big")
    with open(target, "wb") as f:
        f.write(image)


def wrong_version_hash_copy(source, target):
    """A copy of `source` whose version definition F carries a hash that is
    not F's, which dlvsym does not match."""
    sections = subprocess.run(["readelf", "-SW", source], capture_output=True, text=True, check=True).stdout
    line = next(l for l in sections.splitlines() if ".gnu.version_d" in l)
    offset = int(line.split(".gnu.version_d")[1].split()[2], 16)
    with open(source, "rb") as f:
        image = bytearray(f.read())
    order = "little" if image[5] == 1 else "big"
    # Verdef: vd_version, vd_flags, vd_ndx, vd_cnt (2 bytes each), vd_hash,
    # vd_aux, vd_next (4 bytes each); the first one is the file's own name.
    f_entry = offset + int.from_bytes(image[offset + 16:offset + 20], order)
    hash_at = slice(f_entry + 8, f_entry + 12)
    image[hash_at] = (int.from_bytes(image[hash_at], order) ^ 1).to_bytes(4, order)
    with open(target, "wb") as f:
        f.write(image)


class ModuleFiles(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.folder)
        self.marker = os.path.join(self.folder, "constructor-ran")

    def test_refused_files_run_nothing(self):
        fifo = os.path.join(self.folder, "fifo.so")
        os.mkfifo(fifo)
        folder = os.path.join(self.folder, "folder.so")
        os.mkdir(folder)
        text = os.path.join(self.folder, "text.so")
        with open(text, "w") as f:
            f.write("not a module\n")
        other_machine = os.path.join(self.folder, "other_machine.so")
        other_machine_copy(FILES["default_f"], other_machine)
        wrong_hash = os.path.join(self.folder, "wrong_version_hash.so")
        wrong_version_hash_copy(FILES["default_f"], wrong_hash)
        cases = [
            (fifo, "it is a FIFO, not a regular file"),
            (folder, "it is a folder, not a regular file"),
            ("/dev/null", "it is a character device, not a regular file"),
            (os.path.join(self.folder, "missing.so"), "No such file or directory"),
            (text, "it is not an ELF file"),
            (FILES["object"], "it is not a shared object"),
            (other_machine, "it is built for another machine"),
            (FILES["no_outside"], "it does not link libtarvos_outside.so.1"),
            (FILES["no_tarvos"], "it does not export TARVOS"),
            (FILES["unversioned"], "it exports TARVOS without a version, not TARVOS@F"),
            (FILES["in_g"], "it exports TARVOS@G, not TARVOS@F"),
            (wrong_hash, "it exports TARVOS without a version, not TARVOS@F"),
            (FILES["data"], "its TARVOS is not a function"),
            (FILES["imported"], "it imports TARVOS rather than defining it"),
            (FILES["weak"], "its TARVOS is not a global symbol"),
        ]
        for row, (path, reason) in enumerate(cases):
            line = f"the deduction module {path} cannot be used: {reason}"
            marker = f"{self.marker}-{row}"
            with self.subTest(path=os.path.basename(path)):
                for args in (["--module", path, "case", CASE], ["case", CASE, "--module", path]):
                    run = tarvos(*args, marker=marker, trap=True)
                    self.assertEqual(run.returncode, 1, run.stderr)
                    self.assertEqual(run.stderr.splitlines(), [f"tarvos: {line}"])
                    self.assertEqual(run.stdout, "")
                version = tarvos("--version", module=path, marker=marker, trap=True)
                self.assertEqual(version.returncode, 1, version.stderr)
                self.assertIn(f"module {path} not loaded: {line}\n", version.stdout)
                self.assertEqual(version.stderr.splitlines(), [f"tarvos: {line}"])
                self.assertFalse(os.path.exists(marker), "the refused file's constructor ran")

    def test_accepted_files_are_loaded(self):
        for name in ("default_f", "nondefault_f"):
            path = FILES[name]
            with self.subTest(name=name):
                run = tarvos("--module", path, "--version", marker=self.marker, loader_debug=True)
                self.assertEqual(run.returncode, 0, run.stderr)
                self.assertIn(f"module {path} (TARVOS@F, libtarvos_outside.so.1)\n", run.stdout)
                self.assertTrue(os.path.exists(self.marker), "the module was not loaded")
                # Loaded through the descriptor that was checked, not opened again by its path.
                self.assertRegex(run.stderr, r"file=/proc/self/fd/[0-9]+ \[0\];  dynamically loaded by")
                self.assertNotIn(f"file={path} ", run.stderr)
                os.remove(self.marker)

    def test_real_module_is_loaded_by_its_path(self):
        run = tarvos("case", CASE, module=MODULE)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(run.stdout, tarvos("case", CASE).stdout)
        self.assertIn(f"module {MODULE} (TARVOS@F, libtarvos_outside.so.1)\n", tarvos("--version", module=MODULE).stdout)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
