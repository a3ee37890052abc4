#!/usr/bin/python3
"""Tests of tools/include_graph.py on small made-up source trees: each fault
it must find, and a tree that keeps to the floors.

    python3 tools/include_graph_test.py
"""

import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "include_graph.py")

# A tree that keeps to the floors: each file includes only its own
# directory and the floors below, and the tests include the tests' support.
GOOD_TREE = {
    "platform/file_system.h": "int open_file();\n",
    "platform/file_system.cc": '#include "platform/file_system.h"\nint open_file() { return 0; }\n',
    "config/load_config.h": '#include "platform/file_system.h"\n',
    "scan/scan_users.h": '#include "config/load_config.h"\n',
    "run/run.h": '#include "scan/scan_users.h"\n#include "config/load_config.h"\n',
    "run/run_test.cc": '#include "run/run.h"\n#include "testing/fake.h"\n'
                       "namespace {\nint helper() { return 1; }\n}\n",
    "preview/dry_run.cc": '#include "run/run.h"\n',
    "preview/dry_run_test.cc": "namespace {\nint helper() { return 3; }\n}\n",
    "main/main.cc": '#include "run/run.h"\nint main() { return 0; }\n',
    "testing/fake.h": '#include "run/run.h"\n',
}


def run_script(tree):
    with tempfile.TemporaryDirectory() as root:
        for path, text in tree.items():
            full = os.path.join(root, "src", path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as file:
                file.write(text)
        result = subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True)
        return result.returncode, result.stdout


class IncludeGraphTest(unittest.TestCase):
    def test_a_tree_on_its_floors_passes_and_its_graph_is_printed(self):
        status, output = run_script(GOOD_TREE)
        self.assertEqual(status, 0, output)
        self.assertNotIn("fault:", output)
        self.assertIn("  run       -> scan (1), config (1), testing (1)\n", output)
        self.assertIn("  main      -> run (1)\n", output)

    def test_each_fault_is_found(self):
        cases = [
            ("an include of a floor above",
             {"platform/file_system.cc": '#include "config/load_config.h"\n'},
             ['platform/file_system.cc:1: includes "config/load_config.h": '
              "config/ stands above platform/",
              "a circle of includes: config <-> platform"]),
            ("an include of another directory of the same floor",
             {"scan/scan_users.cc": '#include "replace/placement.h"\n',
              "replace/placement.h": ""},
             ['scan/scan_users.cc:1: includes "replace/placement.h": '
              "replace/ stands beside scan/, on the same floor"]),
            ("a test that includes a floor above its own",
             {"scan/scan_users_test.cc": '#include "run/run.h"\n'},
             ['scan/scan_users_test.cc:1: includes "run/run.h": run/ stands above scan/']),
            ("the program including the tests' support",
             {"run/run.cc": '#include "testing/fake.h"\n'},
             ['run/run.cc:1: includes "testing/fake.h": only the tests include src/testing/']),
            ("a directory on no floor",
             {"board/board.h": '#include "config/load_config.h"\n',
              "extra/thing.h": ""},
             ["extra/thing.h: the directory extra/ is on no floor"]),
            ("an include of a file that is not there",
             {"run/run.cc": '#include "config/missing.h"\n'},
             ['run/run.cc:1: includes "config/missing.h", which is not in src/']),
            ("a function defined under one name in two directories",
             {"run/run.cc": "int open_file() { return 1; }\n"},
             ["a namesake: open_file() is defined in platform/file_system.cc, run/run.cc"]),
            ("a test's helper named as a function of the program elsewhere",
             {"preview/dry_run_test.cc": "namespace {\nint open_file(\n    int a) {\n"
                                         "  return a;\n}\n}\n"},
             ["a namesake: open_file() is defined in platform/file_system.cc, "
              "preview/dry_run_test.cc"]),
        ]
        for what, changes, faults in cases:
            with self.subTest(what):
                status, output = run_script({**GOOD_TREE, **changes})
                self.assertEqual(status, 1, output)
                for fault in faults:
                    self.assertIn("fault: " + fault, output)

    def test_declarations_and_calls_are_no_definitions(self):
        status, output = run_script({
            **GOOD_TREE,
            "run/run.cc": '#include "platform/file_system.h"\n'
                          "int open_file();\n"
                          "int go() {\n  return open_file();\n}\n"
                          '// int open_file() { in a comment }\n'
                          'const char* text = "int open_file() {";\n',
        })
        self.assertEqual(status, 0, output)


if __name__ == "__main__":
    unittest.main()
