"""tessamere-host run end to end: its echo, exit statuses and messages.

Usage: host_tool_test.py TOOL LIBRARY [unittest arguments]
"""
import os
import subprocess
import sys
import tempfile
import unittest

TOOL, LIBRARY = sys.argv[1:3]


def host(*args, library=None):
    """Runs the tool with the built library unless another is named."""
    return subprocess.run([TOOL, "--library", library or LIBRARY, *args],
                          capture_output=True, text=True, check=False)


class HostToolTest(unittest.TestCase):
    def setUp(self):
        scratch = tempfile.TemporaryDirectory()
        self.addCleanup(scratch.cleanup)
        self.ini = os.path.join(scratch.name, "settings.ini")

    def assertRuns(self, run, stdout, status=0):
        self.assertEqual((run.returncode, run.stdout), (status, stdout), run.stderr)

    def test_whole_file_write_then_single_and_batch_reads(self):
        self.assertRuns(host("write-file", self.ini, "Speed:int=-42", "Name:string=a b=c",
                             "Fast:bool=true", "a:b:int=7"),
                        "-42\na b=c\n1\n7\n")
        with open(self.ini, "rb") as settings:
            self.assertEqual(settings.read(), b"[System Setup]\r\nSpeed = -42\r\n"
                             b"Name = a b=c\r\nFast = True\r\na:b = 7\r\n")
        self.assertRuns(host("read", self.ini, "name", "string"), "a b=c\n")
        self.assertRuns(host("read", self.ini, "Retries", "int"), "")
        self.assertRuns(host("read-list", self.ini, "Fast:bool", "Speed:int", "a:b:int"),
                        "0: Fast = 1\n1: Speed = Can't find this keyline\n1: Speed = -42\n"
                        "2: a:b = 7\n")

    def test_single_write_then_read(self):
        self.assertRuns(host("write", self.ini, "Speed", "int", "5"), "")
        self.assertRuns(host("read", self.ini, "Speed", "int"), "5\n")

    def test_exit_status_is_the_result(self):
        missing = self.ini + ".missing"
        for args, status, result in [
                (("read", missing, "Speed", "int"), 4, "ReadIniItemData: IniOpenFailed"),
                (("read-list", missing, "Speed:int"), 4, "ReadIniData: IniOpenFailed"),
                (("write-file", os.path.join(missing, "x.ini"), "k:int=1"), 4,
                 "WriteIniData: IniOpenFailed"),
                (("write-file", self.ini, "k:string=" + "x" * 1100), 3,
                 "WriteIniData: IniBadArgument")]:
            with self.subTest(args=args[0]):
                run = host(*args)
                self.assertRuns(run, "", status)
                self.assertIn(result, run.stderr)

    def test_bad_command_lines_are_refused_before_any_call(self):
        for args in [(), ("read", self.ini), ("frob", self.ini), ("read", self.ini, "k"),
                     ("read", self.ini, "k", "float"), ("write", self.ini, "k", "int"),
                     ("write", self.ini, "k", "bool", "yes"), ("read-list", self.ini),
                     ("read-list", self.ini, "k"), ("read-list", self.ini, "k:int=1"),
                     ("write-file", self.ini, "k:int"), ("write-file", self.ini, "k=1"),
                     ("write-file", self.ini, "k:int=1x"), ("write-file", self.ini, "k:int="),
                     ("write-file", self.ini, "k:int=2147483648")]:
            with self.subTest(args=args):
                run = host(*args)
                self.assertRuns(run, "", 2)
                self.assertTrue(run.stderr)
                self.assertFalse(os.path.exists(self.ini))

    def test_help_and_a_library_that_cannot_be_loaded(self):
        run = subprocess.run([TOOL, "--help"], capture_output=True, text=True, check=False)
        self.assertEqual(run.returncode, 0)
        self.assertIn("usage: tessamere-host", run.stdout)
        for library, message in [(self.ini + ".so", "cannot load " + self.ini + ".so"),
                                 ("libm.so.6", "libm.so.6 lacks one of the four functions")]:
            with self.subTest(library=library):
                run = host("read", self.ini, "k", "int", library=library)
                self.assertRuns(run, "", 5)
                self.assertIn(message, run.stderr)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1] + sys.argv[3:])
