"""The example hosts of examples/hosts, one per function, run in turn on one
file as a user runs them, and each on a file it cannot open.

Usage: example_hosts_test.py FOLDER [unittest arguments]   (FOLDER holds example_*)
"""
import os
import subprocess
import sys
import tempfile
import unittest

FOLDER = sys.argv[1]


def host(name, *args, cwd=None):
    return subprocess.run([os.path.join(FOLDER, "example_" + name), *args], cwd=cwd,
                          capture_output=True, text=True, check=False)


class ExampleHostsTest(unittest.TestCase):
    def setUp(self):
        scratch = tempfile.TemporaryDirectory()
        self.addCleanup(scratch.cleanup)
        self.folder = scratch.name

    def test_the_hosts_in_turn_print_what_their_comments_say(self):
        for name, stdout in [
                ("write_file", "42\nabc\n1\n"), ("write_item", "stored Speed = 7\n"),
                ("read_item", "abc\nName is abc\n"),
                ("read_list", "0: Speed = 7\n1: Fast = 1\n2: Retries = Can't find this keyline\n"
                              "2: Retries = Can't find this keyline\nSpeed 7, Fast 1, Retries 3\n")]:
            with self.subTest(host=name):
                run = host(name, cwd=self.folder)
                self.assertEqual((run.returncode, run.stdout), (0, stdout), run.stderr)

    def test_a_failure_says_which_call_and_why(self):
        for name, function, result in [("write_file", "WriteIniData", "IniOpenFailed (4)"),
                                       ("write_item", "WriteIniItemData", "IniWriteFailed (1)"),
                                       ("read_item", "ReadIniItemData", "IniOpenFailed (4)"),
                                       ("read_list", "ReadIniData", "IniOpenFailed (4)")]:
            with self.subTest(host=name):
                run = host(name, self.folder)
                self.assertEqual((run.returncode, run.stdout), (1, ""))
                self.assertIn(f"{self.folder}: {function} gave {result}: ", run.stderr)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1] + sys.argv[2:])
