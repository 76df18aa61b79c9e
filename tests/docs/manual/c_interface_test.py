#!/usr/bin/env python3
"""The manual of the C interface says what include/tarvos/tarvos.h declares:
every function has a page or a page that sends man to its group's, every
declaration of a SYNOPSIS is the header's, the ERRORS of a page are the
statuses its functions return (taken from the code, as the exit statuses of
the command's pages are), no page names what the header lacks, and the
EXAMPLES compile against the header and run.

    c_interface_test.py SOURCE_DIR PAGES_DIR LIBRARY_DIR MODULE TARVOS
"""
import os
import re
import subprocess
import sys
import tempfile
import unittest

from roff_sections import sections

SOURCE, PAGES, LIBRARY_DIR, MODULE, TARVOS = (os.path.abspath(p) for p in sys.argv[1:6])
MAN3 = os.path.join(PAGES, "man", "man3")
SECTIONS_OF_A_PAGE = ["NAME", "SYNOPSIS", "DESCRIPTION", "RETURN VALUE", "ERRORS", "THREADS", "EXAMPLES",
                      "SEE ALSO"]
KEYWORDS = {"if", "for", "while", "switch", "catch", "return", "sizeof"}


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def code_only(text):
    """C or C++ without its comments, every string literal emptied."""
    text = re.sub(r"//[^\n]*|/\*.*?\*/", " ", text, flags=re.S)
    return re.sub(r'"(?:\\.|[^"\\\n])*"', '""', text)


def normalised(declaration):
    text = re.sub(r"\s+", " ", declaration).strip()
    return re.sub(r"\s*([(),*])\s*", r"\1", text)


def declarations(code):
    """The normalised declarations of C code (statements ended by ;), the
    preprocessor lines and extern "C" taken out."""
    code = re.sub(r"(?m)^\s*#.*$", "", code)
    code = re.sub(r'extern\s+""\s*\{|^\s*\}\s*$', "", code, flags=re.M)
    return [normalised(d) for d in code.split(";") if d.strip()]


def declared_name(declaration):
    """The function or type a declaration declares."""
    if declaration.startswith("typedef struct"):
        return declaration.split()[-1]
    if declaration.startswith("typedef"):
        return re.search(r"\(\*(\w+)\)", declaration).group(1)
    return re.search(r"(\w+)\(", declaration).group(1)


HEADER = code_only(read(os.path.join(SOURCE, "include", "tarvos", "tarvos.h")))
HEADER_DECLARATIONS = {d for d in declarations(HEADER) if "(" in d or d.startswith("typedef struct")}
FUNCTIONS = {declared_name(d) for d in HEADER_DECLARATIONS if "(" in d and not d.startswith("typedef")}
STATUSES = set(re.findall(r"\b(TARVOS_\w+)\s*=", HEADER))
HEADER_NAMES = set(re.findall(r"\b(?:tarvos|TARVOS)_\w+", HEADER))


def page_files():
    return sorted(f for f in os.listdir(MAN3) if f.endswith(".3"))


def group_pages():
    """{page: roff} of the pages with a text of their own."""
    pages = {f[:-2]: read(os.path.join(MAN3, f)) for f in page_files()}
    return {page: roff for page, roff in pages.items() if not roff.startswith(".so ")}


def covered(roff):
    """The functions a page's NAME lists."""
    name_line = re.sub(r"(?m)^\.\w+.*\n", "", sections(roff)["NAME"])
    return [n.strip() for n in name_line.split(" - ")[0].split(",")]


def block(section_text):
    """The lines of the first .nf block of a section."""
    return section_text.split(".nf\n", 1)[1].split("\n.fi", 1)[0]


def definitions(text):
    """{name: [body]} of the functions a C++ source defines; a method of
    tarvos_world keeps its class."""
    out = {}
    for m in re.finditer(r"(?m)^[^\n;{}()]*?\b((?:\w+::)*\w+)\s*\([^;{}]*?\)\s*(?:const\s*)?(?:noexcept\s*)?\{", text):
        parts = m.group(1).split("::")
        name = "::".join(parts[-2:]) if parts[-2:-1] == ["tarvos_world"] else parts[-1]
        if name in KEYWORDS:
            continue
        depth, end = 0, m.end() - 1
        while True:
            depth += {"{": 1, "}": -1}.get(text[end], 0)
            end += 1
            if depth == 0:
                break
        out.setdefault(name, []).append(text[m.end():end])
    return out


def interface_definitions():
    folder = os.path.join(SOURCE, "outside", "host_api")
    found = {}
    for name in sorted(os.listdir(folder)):
        if name.endswith((".cpp", ".h")):
            for function, bodies in definitions(code_only(read(os.path.join(folder, name)))).items():
                found.setdefault(function, []).extend(bodies)
    return found


def returned_statuses(function, defined, seen):
    """The error statuses a function of the interface returns: those it and
    the functions it calls throw, and TARVOS_ERROR_INTERNAL for a body run
    through guarded(), which turns any other exception into it.  A call
    through . or -> is one of a world's methods."""
    if function in seen or function not in defined:
        return set()
    seen.add(function)
    found = set()
    for body in defined[function]:
        found |= set(re.findall(r"\bTARVOS_ERROR_\w+", body))
        for through, callee in re.findall(r"(\.|->|::)?\s*\b([A-Za-z_]\w*)\s*\(", body):
            if callee == "guarded":
                found.add("TARVOS_ERROR_INTERNAL")
            elif through in (".", "->"):
                found |= returned_statuses("tarvos_world::" + callee, defined, seen)
            else:
                found |= returned_statuses(callee, defined, seen)
                if through == "::":
                    found |= returned_statuses("tarvos_world::" + callee, defined, seen)
    return found


class CInterfaceManual(unittest.TestCase):
    def test_every_page_has_every_section(self):
        self.assertGreaterEqual(len(group_pages()), 5)
        for page, roff in group_pages().items():
            with self.subTest(page=page):
                self.assertRegex(roff, rf'^\.TH "{page.upper()}" "3"')
                self.assertEqual([t for t in sections(roff) if t in SECTIONS_OF_A_PAGE], SECTIONS_OF_A_PAGE)

    def test_every_function_of_the_header_has_a_page_man_finds(self):
        self.assertIn("tarvos_world_close", FUNCTIONS)  # the header's scan finds what it must
        pages = group_pages()
        names = {name: page for page, roff in pages.items() for name in covered(roff)}
        self.assertEqual(set(names), FUNCTIONS)
        self.assertEqual({f[:-2] for f in page_files()}, FUNCTIONS | set(pages))
        for function in sorted(FUNCTIONS - set(pages)):
            with self.subTest(function=function):
                self.assertEqual(read(os.path.join(MAN3, function + ".3")), f".so man3/{names[function]}.3\n")
        shown = subprocess.run(["man", "-M", os.path.join(PAGES, "man"), "-P", "cat", "3", "tarvos_world_open"],
                               capture_output=True, text=True, timeout=60, env=dict(os.environ, MANWIDTH="100"))
        self.assertEqual(shown.returncode, 0, shown.stderr)
        self.assertIn("TARVOS_WORLD(3)", shown.stdout)

    def test_every_declaration_of_a_synopsis_is_the_headers(self):
        for page, roff in group_pages().items():
            synopsis = block(sections(roff)["SYNOPSIS"])
            self.assertIn("#include <tarvos/tarvos.h>", synopsis)
            shown = declarations(synopsis)
            for declaration in shown:
                with self.subTest(page=page, declaration=declaration):
                    self.assertTrue(declaration in HEADER_DECLARATIONS, "tarvos.h declares no such thing")
            with self.subTest(page=page):
                self.assertLessEqual(set(covered(roff)), {declared_name(d) for d in shown})

    def test_the_errors_of_a_page_are_the_statuses_its_functions_return(self):
        defined = interface_definitions()
        self.assertEqual(returned_statuses("tarvos_world_open", defined, set()),
                         {"TARVOS_ERROR_ARGUMENT", "TARVOS_ERROR_WORLD", "TARVOS_ERROR_INTERNAL"})
        listed_anywhere = set()
        for page, roff in group_pages().items():
            errors = sections(roff)["ERRORS"]
            listed = set(re.findall(r"(?m)^\.TP\n(TARVOS_\w+)$", errors))
            listed_anywhere |= listed
            expected = set().union(*(returned_statuses(f, defined, set()) for f in covered(roff)))
            with self.subTest(page=page):
                self.assertEqual(listed, expected)
                self.assertEqual(set(re.findall(r"\bTARVOS_\w+", errors)) - listed, set())
        self.assertEqual(listed_anywhere, STATUSES - {"TARVOS_OK"})

    def test_no_page_names_what_the_header_lacks(self):
        pages = group_pages()
        for page, roff in pages.items():
            text = "".join(sections(roff).values())
            for name in sorted(set(re.findall(r"\b(?:tarvos|TARVOS)_\w+", text)) - set(pages)):
                with self.subTest(page=page, name=name):
                    self.assertIn(name, HEADER_NAMES)
            for name in re.findall(r"\\fB(tarvos_\w+)\\fR\(3\)", roff):
                with self.subTest(page=page, names=name):
                    self.assertIn(name + ".3", page_files())

    def test_the_examples_compile_and_run(self):
        cases = {  # page: (the arguments of its example, what it prints)
            "tarvos_call": ([MODULE], "row K01 500 (loan 1)"),
            "tarvos_module_open": ([MODULE], "hosts TARVOS@F"),
            "tarvos_world": (["demo.db"], ""),
            "tarvos_records": ([], "E001\n"),
            "tarvos_last_error": ([], "refused: there is no field"),
        }
        self.assertEqual(set(cases), set(group_pages()))
        with tempfile.TemporaryDirectory() as scratch:
            subprocess.run([TARVOS, "init", "demo.db", "--demo"], cwd=scratch, check=True, capture_output=True)
            for page, roff in group_pages().items():
                arguments, printed = cases[page]
                with self.subTest(page=page):
                    source = os.path.join(scratch, page + ".c")
                    with open(source, "w") as f:
                        f.write(block(sections(roff)["EXAMPLES"]))
                    program = os.path.join(scratch, page)
                    built = subprocess.run(
                        ["cc", "-std=c11", "-Wall", "-Wextra", "-Werror", "-o", program, source,
                         "-I" + os.path.join(SOURCE, "include"), "-L" + LIBRARY_DIR, "-ltarvos_outside",
                         "-Wl,-rpath," + LIBRARY_DIR], capture_output=True, text=True)
                    self.assertEqual(built.returncode, 0, built.stderr)
                    ran = subprocess.run([program, *arguments], cwd=scratch, capture_output=True, text=True,
                                         timeout=60)
                    self.assertEqual(ran.returncode, 0, ran.stdout + ran.stderr)
                    self.assertIn(printed, ran.stdout)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
