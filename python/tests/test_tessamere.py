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

    def test_echo_follows_flushed_python_output(self):
        script = ("import sys, tessamere\n"
                  "lib = tessamere.Library(sys.argv[1] or None)\n"
                  "print('before', flush=True)\n"
                  "lib.write(sys.argv[2], {'Speed': 42})\n"
                  "print('after')\n")
        run = subprocess.run([sys.executable, "-c", script, LIBRARY or "", self.ini],
                             capture_output=True, text=True, check=True,
                             env=dict(os.environ, PYTHONPATH=os.path.dirname(
                                 os.path.dirname(os.path.abspath(tessamere.__file__)))))
        self.assertEqual(run.stdout, "before\n42\nafter\n")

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

    def test_values_python_cannot_pass(self):
        for value, error in [(1.5, TypeError), (None, TypeError), ("x" * 1024, ValueError),
                             (2**31, OverflowError)]:
            with self.subTest(value=value):
                with self.assertRaises(error):
                    self.lib.write(self.ini, {"Key": value})
        self.assertFalse(os.path.exists(self.ini))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1] + sys.argv[1 + bool(LIBRARY):])
