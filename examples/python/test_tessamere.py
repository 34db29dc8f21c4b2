"""The ctypes module against the built library.

Usage: test_tessamere.py LIBRARY [unittest arguments]
"""
import ctypes
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tessamere  # noqa: E402

LIBRARY = sys.argv[1]


class TessamereTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.lib = tessamere.Library(LIBRARY)

    def setUp(self):
        scratch = tempfile.TemporaryDirectory()
        self.addCleanup(scratch.cleanup)
        self.ini = os.path.join(scratch.name, "settings.ini")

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
    unittest.main(argv=sys.argv[:1] + sys.argv[2:])
