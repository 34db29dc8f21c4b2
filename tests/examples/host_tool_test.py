"""The tessamere tool run end to end: its echo, exit statuses and messages.

Usage: host_tool_test.py TOOL LIBRARY [unittest arguments]
"""
import os
import subprocess
import sys
import tempfile
import unittest

TOOL, LIBRARY = sys.argv[1:3]


def tool(*args, library=None):
    """Runs the tool with the built library unless another is named."""
    return subprocess.run([TOOL, "--library", library or LIBRARY, *args],
                          capture_output=True, text=True, check=False)


class HostToolTest(unittest.TestCase):
    def setUp(self):
        scratch = tempfile.TemporaryDirectory()
        self.addCleanup(scratch.cleanup)
        self.folder = scratch.name
        self.ini = os.path.join(scratch.name, "settings.ini")

    def assertRuns(self, run, stdout, status=0):
        self.assertEqual((run.returncode, run.stdout), (status, stdout), run.stderr)

    def test_whole_file_write_then_single_and_batch_reads(self):
        self.assertRuns(tool("write-file", self.ini, "Speed:int=-42", "Name:string=a b=c",
                             "Fast:bool=TRUE", "a:b:int=7"),
                        "-42\na b=c\n1\n7\n")
        with open(self.ini, "rb") as settings:
            self.assertEqual(settings.read(), b"[System Setup]\r\nSpeed = -42\r\n"
                             b"Name = a b=c\r\nFast = True\r\na:b = 7\r\n")
        self.assertRuns(tool("read", self.ini, "name", "string"), "a b=c\n")
        self.assertRuns(tool("read-list", self.ini, "Fast:bool", "Speed:int", "a:b:int"),
                        "0: Fast = 1\n1: Speed = Can't find this keyline\n1: Speed = -42\n"
                        "2: a:b = 7\n")

    def test_a_key_not_found_is_said_on_stderr_with_its_own_status(self):
        tool("write-file", self.ini, "Speed:int=1")
        run = tool("read", self.ini, "Retries", "int")
        self.assertRuns(run, "", 6)
        self.assertIn("no line holds the key 'Retries'", run.stderr)
        run = tool("read-list", self.ini, "Speed:int", "Retries:int")
        self.assertEqual(run.returncode, 6)
        self.assertNotIn("'Speed'", run.stderr)
        self.assertIn("no line holds the key 'Retries'", run.stderr)
        # Found on the rewind is found.
        self.assertRuns(tool("read-list", self.ini, "Speed:int", "Speed:int"),
                        "0: Speed = 1\n1: Speed = Can't find this keyline\n1: Speed = 1\n")

    def test_single_write_then_read(self):
        self.assertRuns(tool("write", self.ini, "Speed", "int", "5"), "")
        self.assertRuns(tool("read", self.ini, "Speed", "int"), "5\n")
        self.assertRuns(tool("write", self.ini, "Fast", "BOOL", "False"), "")
        self.assertRuns(tool("read", self.ini, "fast", "Bool"), "0\n")
        self.assertRuns(tool("write-file", self.ini, "k:String=x", "n:INT=2"), "x\n2\n")

    def test_a_failure_names_the_file_the_result_and_the_reason(self):
        missing = os.path.join(self.folder, "missing.ini")
        with open(self.ini, "wb") as settings:
            settings.write(b"Speed=1\r\n[System Setup]\r\nName= x\r\n")
        later = os.path.join(self.folder, "later.ini")
        with open(later, "wb") as settings:
            settings.write(b"[System Setup]\r\nRate= 1\r\n[Other]\r\nrate = 3\r\n")
        for args, status, message in [
                (("read", missing, "Speed", "int"), 4,
                 missing + ": ReadIniItemData gave IniOpenFailed (4): No such file"),
                (("read-list", self.folder, "Speed:int"), 4,
                 "ReadIniData gave IniOpenFailed (4): it is a folder"),
                (("write-file", os.path.join(missing, "x.ini"), "k:int=1"), 4,
                 "WriteIniData gave IniOpenFailed (4): the folder " + missing),
                (("write", self.folder, "k", "int", "1"), 1,
                 "WriteIniItemData gave IniWriteFailed (1): it is a folder"),
                (("write", self.ini, "speed", "int", "2"), 1,
                 "line 1, before any section header, already holds the key"),
                (("write", self.ini, "a=b", "int", "2"), 1, "a key may not hold '='"),
                (("write", later, "Rate", "int", "2"), 1,
                 "line 4 holds the key too, with another value, and a batch read that "
                 "passes line 2 would read that one"),
                (("write-file", self.ini, "k:string=" + "x" * 1100), 3,
                 "WriteIniData gave IniBadArgument (3): a line holds at most 1023"),
                (("read", "", "k", "int"), 4, "tessamere: '': ReadIniItemData gave IniOpenFailed")]:
            with self.subTest(args=args[:2]):
                run = tool(*args)
                self.assertRuns(run, "", status)
                self.assertIn(message, run.stderr)

    @unittest.skipIf(os.geteuid() == 0, "root may read any file")
    def test_no_permission_is_the_reason(self):
        tool("write-file", self.ini, "k:int=1")
        os.chmod(self.ini, 0)
        run = tool("read", self.ini, "k", "int")
        self.assertRuns(run, "", 4)
        self.assertIn("Permission denied", run.stderr)

    def test_bad_command_lines_are_refused_before_any_call(self):
        for args, message in [
                ((), "usage: tessamere"), (("read", self.ini), "KEY is missing"),
                (("frob", self.ini), "unknown COMMAND"), (("read", self.ini, "k"), "TYPE is missing"),
                (("read", self.ini, "k", "float"), "TYPE is not"),
                (("write", self.ini, "k", "int"), "VALUE is missing"),
                (("write", self.ini, "k", "bool", "yes"), "a bool VALUE"),
                (("read", self.ini, "k", "int", "extra"), "one argument too many: 'extra'"),
                (("read-list", self.ini), "KEY:TYPE... is missing"),
                (("read-list", self.ini, "k"), "expected KEY:TYPE"),
                (("read-list", self.ini, "k:int=1"), "expected KEY:TYPE"),
                (("write-file", self.ini, "k:int"), "expected KEY:TYPE=VALUE"),
                (("write-file", self.ini, "k=1"), "expected KEY:TYPE=VALUE"),
                (("write-file", self.ini, "k:int=1x"), "32-bit"),
                (("write-file", self.ini, "k:int="), "32-bit"),
                (("write-file", self.ini, "k:int=2147483648"), "32-bit"),
                (("write-file", self.ini, "a=b:int=1"), "a key may not hold '=': 'a=b:int=1'"),
                (("write-file", self.ini, "a:b=c:STRING=x"), "a key may not hold '='"),
                (("write-file", self.ini, "k:string=a\nInjected = 1"), "may not hold CR, LF"),
                (("write-file", self.ini, "k:string=a\r"), "may not hold CR, LF"),
                (("write-file", self.ini, "k\x1a:int=1"), "may not hold CR, LF or the byte 0x1A"),
                (("write-file", self.ini, "k:float=1"), "TYPE is not")]:
            with self.subTest(args=args):
                run = tool(*args)
                self.assertRuns(run, "", 2)
                self.assertIn(message, run.stderr)
                self.assertFalse(os.path.exists(self.ini))

    def test_help_anywhere_and_options_end_at_a_double_dash(self):
        for args in [("--help",), ("-h",), ("read", self.ini, "-h"), ("write", "--help", "k")]:
            with self.subTest(args=args):
                run = tool(*args)
                self.assertEqual(run.returncode, 0)
                self.assertIn("usage: tessamere", run.stdout)
        self.assertRuns(tool("write-file", "--", self.ini, "k:string=--help"), "--help\n")

    def test_the_library_beside_the_tool_is_found_without_an_option(self):
        run = subprocess.run([TOOL, "write-file", self.ini, "k:int=3"], capture_output=True,
                             text=True, check=False, cwd=self.folder,
                             env={k: v for k, v in os.environ.items() if k != "LD_LIBRARY_PATH"})
        self.assertRuns(run, "3\n")

    def test_a_library_that_cannot_be_loaded(self):
        for library, message in [(self.ini + ".so", "cannot load " + self.ini + ".so"),
                                 ("libm.so.6", "libm.so.6 lacks one of the four functions")]:
            with self.subTest(library=library):
                run = tool("read", self.ini, "k", "int", library=library)
                self.assertRuns(run, "", 5)
                self.assertIn(message, run.stderr)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1] + sys.argv[3:])
