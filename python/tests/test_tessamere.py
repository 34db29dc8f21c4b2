"""The tessamere package against a library.

Usage: test_tessamere.py [LIBRARY] [unittest arguments]

With LIBRARY (a path holding a "/"), the package in this source tree over
that library; without, the installed package over the library inside it.
"""
import ctypes
import os
import subprocess
import sys
import tempfile
import unittest

LIBRARY = sys.argv[1] if len(sys.argv) > 1 and os.sep in sys.argv[1] else None
if LIBRARY:
    sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import tessamere  # noqa: E402


class TessamereTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.lib = tessamere.Library(LIBRARY)

    def setUp(self):
        scratch = tempfile.TemporaryDirectory()
        self.addCleanup(scratch.cleanup)
        self.ini = os.path.join(scratch.name, "settings.ini")

    @unittest.skipIf(LIBRARY, "the package in the source tree holds no library")
    def test_the_installed_package_loads_its_own_library(self):
        package = os.path.dirname(os.path.abspath(tessamere.__file__))
        self.assertEqual(os.path.dirname(tessamere.Library().path), package)
        self.assertTrue(os.path.exists(os.path.join(package, "LICENSE")))

    def test_results_print_as_names(self):
        self.assertEqual(str(tessamere.Result.OK), "Result.OK")
        self.assertEqual(f"{tessamere.Result.OPEN_FAILED}", "Result.OPEN_FAILED")
        self.assertEqual(repr((tessamere.Result.OK, "abc")), "(Result.OK, 'abc')")

    def test_echo_comes_in_order_with_unflushed_python_output(self):
        script = ("import sys, tessamere\n"
                  "lib = tessamere.Library(sys.argv[1] or None)\n"
                  "print('before')\n"
                  "print('err', file=sys.stderr)\n"
                  "lib.write(sys.argv[2], {'Speed': 42})\n"
                  "print('after')\n"
                  "lib.read_item(sys.argv[2], 'Speed', 0)\n")
        run = subprocess.run([sys.executable, "-c", script, LIBRARY or "", self.ini],
                             capture_output=True, text=True, check=True,
                             env=dict({k: v for k, v in os.environ.items()
                                       if k != "PYTHONUNBUFFERED"}, PYTHONPATH=os.path.dirname(
                                 os.path.dirname(os.path.abspath(tessamere.__file__)))))
        self.assertEqual(run.stdout, "before\n42\nafter\n42\n")

    def test_record_has_the_c_layout(self):
        pointer = ctypes.sizeof(ctypes.c_void_p)
        self.assertEqual(ctypes.sizeof(tessamere.IniItem), 3 * pointer)
        self.assertEqual([tessamere.IniItem.key.offset, tessamere.IniItem.value.offset,
                          tessamere.IniItem.type.offset], [0, pointer, 2 * pointer])

    def test_whole_file_write_then_reads(self):
        settings = {"Speed": -2**31, "Name": "a b=c \u00e9", "Fast": True, "Slow": False}
        self.assertIs(self.lib.write(self.ini, settings), tessamere.Result.OK)
        with open(self.ini, "rb") as written:
            self.assertEqual(written.read(), b"[System Setup]\r\nSpeed = -2147483648\r\n"
                             b"Name = a b=c \xc3\xa9\r\nFast = True\r\nSlow = False\r\n")
        for key, value in settings.items():
            with self.subTest(key=key):
                default = type(value)()
                self.assertEqual(self.lib.read_item(self.ini, key.upper(), default),
                                 (tessamere.Result.OK, value))
        result, found = self.lib.read(self.ini, {"Fast": False, "Retries": 3, "Name": ""})
        self.assertIs(result, tessamere.Result.OK)
        self.assertEqual(found, {"Fast": True, "Retries": 3, "Name": settings["Name"]})

    def test_missing_key_keeps_its_default(self):
        self.lib.write(self.ini, {"Speed": 1})
        self.assertEqual(self.lib.read_item(self.ini, "Retries", 3), (tessamere.Result.OK, 3))
        self.assertEqual(self.lib.read_item(self.ini, "Name", "none"),
                         (tessamere.Result.OK, "none"))

    def test_single_write_then_read(self):
        self.assertIs(self.lib.write_item(self.ini, "Speed", 5), tessamere.Result.OK)
        self.assertEqual(self.lib.read_item(self.ini, "Speed", 0), (tessamere.Result.OK, 5))

    def test_failures_come_back_as_results(self):
        missing = self.ini + ".missing"
        self.assertEqual(self.lib.read_item(missing, "Speed", 7),
                         (tessamere.Result.OPEN_FAILED, 7))
        self.assertEqual(self.lib.read(missing, {"Speed": 7}),
                         (tessamere.Result.OPEN_FAILED, {"Speed": 7}))
        self.assertIs(self.lib.write(self.ini, {}), tessamere.Result.BAD_ARGUMENT)
        self.assertFalse(os.path.exists(self.ini))

    def test_a_long_default_is_kept_for_a_key_not_found(self):
        self.lib.write(self.ini, {"Name": "abc"})
        long = "x" * 5000
        self.assertEqual(self.lib.read_item(self.ini, "Other", long), (tessamere.Result.OK, long))
        self.assertEqual(self.lib.read(self.ini, {"Name": long, "Other": long}),
                         (tessamere.Result.OK, {"Name": "abc", "Other": long}))

    def test_what_the_file_cannot_hold_is_refused_before_the_call(self):
        # The whole-file writer would store a LF as a line end and an "=" in a
        # key as the line's split; a NUL would cut the text where ctypes passes it.
        long_line = "x" * (1024 - len("Name = "))
        for settings, error, message in [
                ({"Name": "a\nInjected = 1"}, ValueError, "may not hold LF"),
                ({"Name": "a\r"}, ValueError, "may not hold CR"),
                ({"Name": "a\x1ab"}, ValueError, "may not hold 0x1A"),
                ({"Na\nme": "a"}, ValueError, "may not hold LF"),
                ({"a=b": "x"}, ValueError, "may not hold '='"),
                ({"a=b": 1}, ValueError, "may not hold '='"),
                ({"Name": "a\0b"}, ValueError, "embedded null byte in the value"),
                ({"Na\0me": 5}, ValueError, "embedded null byte in the key"),
                ({"Name": long_line}, ValueError, "would hold 1024 characters; a line holds at most 1023"),
                ({"Key": 1.5}, TypeError, "not float"), ({"Key": None}, TypeError, "not NoneType"),
                ({None: 1}, TypeError, "a key is a str"), ({"Key": 2**31}, OverflowError, "32-bit"),
                ([("Key", 1)], TypeError, "mapping")]:
            with self.subTest(settings=settings):
                with self.assertRaisesRegex(error, message):
                    self.lib.write(self.ini, settings)
        with self.assertRaisesRegex(ValueError, "embedded null byte in the path"):
            self.lib.write(self.ini + "\0.bak", {"A": 1})
        self.assertFalse(os.path.exists(self.ini))
        self.assertIs(self.lib.write(self.ini, {"Name": long_line[1:]}), tessamere.Result.OK)

    def test_single_item_write_refuses_by_the_same_rules(self):
        long_line = "x" * (1024 - len("Name= "))
        for args, error, message in [
                (("Name", "a\nb"), ValueError, "may not hold LF"),
                (("a=b", 1), ValueError, "may not hold '='"),
                (("Na\0me", 5), ValueError, "embedded null byte in the key"),
                (("Name", long_line), ValueError, "would hold 1024 characters; a line holds at most 1023"),
                ((None, 1), TypeError, "a key is a str"), (("Key", 1.5), TypeError, "not float")]:
            with self.subTest(args=args):
                with self.assertRaisesRegex(error, message):
                    self.lib.write_item(self.ini, *args)
        with self.assertRaisesRegex(ValueError, "embedded null byte in the path"):
            self.lib.write_item(self.ini + "\0.bak", "A", 1)
        self.assertFalse(os.path.exists(self.ini))
        self.assertIs(self.lib.write_item(self.ini, "Name", long_line[1:]), tessamere.Result.OK)
        self.assertEqual(self.lib.read_item(self.ini, "Name", ""), (tessamere.Result.OK, long_line[1:]))

    def test_readers_refuse_what_they_cannot_pass(self):
        for call, error in [(lambda: self.lib.read_item(self.ini, "Na\0me", 0), ValueError),
                            (lambda: self.lib.read_item(self.ini + "\0", "A", 0), ValueError),
                            (lambda: self.lib.read_item(self.ini, None, 0), TypeError),
                            (lambda: self.lib.read(self.ini, ["A"]), TypeError),
                            (lambda: self.lib.read(self.ini, {"A": None}), TypeError)]:
            with self.subTest(call=call):
                with self.assertRaises(error):
                    call()


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1] + sys.argv[1 + bool(LIBRARY):])
