"""The Windows build of the tessamere tool, run under Wine beside its DLL.

Usage: tool_under_wine.py WINE TOOL [unittest arguments]

Paths are handed to the tool as Wine's Z: drive sees the scratch folder.
"""
import os
import subprocess
import sys
import tempfile
import unittest

WINE, TOOL = sys.argv[1:3]


def tool(*args):
    """Runs the tool, which finds Tessamere.dll beside itself."""
    return subprocess.run([WINE, TOOL, *args], capture_output=True, text=True, check=False)


class ToolUnderWineTest(unittest.TestCase):
    def setUp(self):
        scratch = tempfile.TemporaryDirectory()
        self.addCleanup(scratch.cleanup)
        self.folder = scratch.name
        self.ini = os.path.join(scratch.name, "settings.ini")
        self.path = "Z:" + self.ini

    def assertRuns(self, run, stdout, status=0):
        self.assertEqual((run.returncode, run.stdout), (status, stdout), run.stderr)

    def test_every_command_round_trips(self):
        self.assertRuns(tool("write-file", self.path, "Speed:int=-42", "Name:string=a b=c",
                             "Fast:bool=TRUE"), "-42\na b=c\n1\n")
        with open(self.ini, "rb") as settings:
            self.assertEqual(settings.read(), b"[System Setup]\r\nSpeed = -42\r\n"
                             b"Name = a b=c\r\nFast = True\r\n")
        self.assertRuns(tool("write", self.path, "Retries", "int", "3"), "")
        self.assertRuns(tool("write", self.path, "Fast", "bool", "false"), "")
        self.assertRuns(tool("read", self.path, "retries", "int"), "3\n")
        self.assertRuns(tool("read-list", self.path, "Fast:bool", "Speed:int", "Name:string"),
                        "0: Fast = 0\n1: Speed = Can't find this keyline\n1: Speed = -42\n"
                        "2: Name = a b=c\n")

    def test_failures_name_the_file_the_result_and_the_reason(self):
        with open(self.ini, "wb") as settings:
            settings.write(b"Speed=1\r\n[System Setup]\r\nName= x\r\n")
        missing = "Z:" + os.path.join(self.folder, "missing.ini")
        for args, status, message in [
                (("read", missing, "Speed", "int"), 4, missing + ": ReadIniItemData gave "
                 "IniOpenFailed (4)"),
                (("read", self.path, "Retries", "int"), 6, "no line holds the key 'Retries'"),
                (("write", self.path, "speed", "int", "2"), 1,
                 "line 1, before any section header, already holds the key"),
                (("write", self.path, "a=b", "int", "2"), 1, "a key may not hold '='"),
                (("read", self.path, "k"), 2, "TYPE is missing")]:
            with self.subTest(args=args[:3]):
                run = tool(*args)
                self.assertRuns(run, "", status)
                self.assertIn(message, run.stderr)
        with open(self.ini, "rb") as settings:
            self.assertEqual(settings.read(), b"Speed=1\r\n[System Setup]\r\nName= x\r\n")

    def test_help(self):
        run = tool("--help")
        self.assertEqual(run.returncode, 0)
        self.assertIn("usage: tessamere", run.stdout)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1] + sys.argv[3:])
