#!/usr/bin/env python3
"""The README's blocks run as written: every block under a "README test:
run" marker runs, in order, in one scratch folder whose build/ is the build
tree, and the block under the "README test: output" marker that follows one
is what it writes on standard output.  Every link of the README leads to a
file of the tree.

    readme_test.py README BUILD_DIR
"""
import os
import re
import subprocess
import sys
import tempfile
import unittest

README, BUILD = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])


def marked_blocks(text):
    """[(marker, block text)] of the fenced blocks under a README test marker."""
    return [(m.group(1), m.group(2)) for m in
            re.finditer(r"<!-- README test: (run|output) -->\n```[a-z]*\n(.*?)^```$", text, re.S | re.M)]


class Readme(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(README, encoding="utf-8") as f:
            cls.text = f.read()

    def test_the_marked_blocks_run_as_written(self):
        blocks = marked_blocks(self.text)
        self.assertGreaterEqual([m for m, _ in blocks].count("run"), 2)
        with tempfile.TemporaryDirectory() as scratch:
            os.symlink(BUILD, os.path.join(scratch, "build"))
            env = {k: v for k, v in os.environ.items() if k != "TARVOS_MODULE"}
            for i, (marker, block) in enumerate(blocks):
                if marker != "run":
                    continue
                with self.subTest(block=block.splitlines()[0]):
                    ran = subprocess.run(["bash", "-e", "-o", "pipefail", "-c", block], cwd=scratch, env=env,
                                         capture_output=True, text=True, timeout=120)
                    self.assertEqual(ran.returncode, 0, ran.stderr)
                    if i + 1 < len(blocks) and blocks[i + 1][0] == "output":
                        self.assertEqual(ran.stdout, blocks[i + 1][1])

    def test_every_link_leads_to_a_file_of_the_tree(self):
        folder = os.path.dirname(README)
        links = [l for l in re.findall(r"\]\(([^)#]+)\)", self.text) if "://" not in l]
        self.assertTrue(links)
        for link in links:
            with self.subTest(link=link):
                self.assertTrue(os.path.exists(os.path.join(folder, link)))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
