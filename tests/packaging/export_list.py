#!/usr/bin/env python3
"""What libtarvos_outside.so exports: exactly the names of its version
script, among them every function of the C interface's header and every
name of the library the deduction module imports.

    export_list.py LIBRARY VERSION_SCRIPT HEADER MODULE
"""
import re
import subprocess
import sys
import unittest

LIBRARY, SCRIPT, HEADER, MODULE = sys.argv[1:5]


def dynamic_names(path, which):
    listing = subprocess.run(["nm", "-D", which, "--format=posix", path], capture_output=True, text=True, check=True)
    mangled = [line.split()[0] for line in listing.stdout.splitlines() if line.strip()]
    demangled = subprocess.run(["c++filt"], input="\n".join(mangled), capture_output=True, text=True, check=True)
    return set(demangled.stdout.split("\n")) - {""}


def script_names():
    with open(SCRIPT) as f:
        text = re.sub(r"/\*.*?\*/", "", f.read(), flags=re.S)
    global_part = text.split("local:")[0]
    c_names = set(re.findall(r"^\s*([A-Za-z_]\w*);", global_part, re.M))
    cxx_names = set(re.findall(r'"([^"]+)";', global_part))
    return c_names, cxx_names


class ExportList(unittest.TestCase):
    def test_the_library_exports_exactly_its_version_script(self):
        c_names, cxx_names = script_names()
        exported = dynamic_names(LIBRARY, "--defined-only")
        self.assertEqual(sorted(exported - c_names - cxx_names), [], "exported, not in the version script")
        self.assertEqual(sorted((c_names | cxx_names) - exported), [], "in the version script, not exported")

    def test_the_c_interface_is_exported_whole(self):
        with open(HEADER) as f:
            declared = set(re.findall(r"\b(tarvos_\w+)\(", f.read()))
        c_names, _ = script_names()
        self.assertEqual(sorted(declared ^ {n for n in c_names if n.startswith("tarvos_")}), [])

    def test_every_name_the_module_imports_from_the_library_is_exported(self):
        imported = {n for n in dynamic_names(MODULE, "--undefined-only") if "@" not in n}
        _, cxx_names = script_names()
        ours = {n for n in imported if re.match(r"(dictionary|functions|runtime|outside)::", n)}
        self.assertTrue(ours, "the module imports nothing of the library")
        self.assertEqual(sorted(ours - cxx_names), [])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
