"""Tessamere from Python: the library's four functions through ctypes.

    lib = tessamere.Library()        # the library inside this package, or Library(path)
    lib.write("app.ini", {"Speed": 42, "Name": "abc", "Fast": True})
    result, name = lib.read_item("app.ini", "Name", "")
    result, found = lib.read("app.ini", {"Speed": 0, "Retries": 3})

A value's Python type picks the setting's type: bool, int (32-bit) or str.
Reads take a default per key; a key the file lacks keeps its default, as the
library leaves the storage of a key it does not find as it was. Text is 8-bit:
str goes to the library as UTF-8 and comes back from it the same way, with
bytes that are not UTF-8 kept as surrogate escapes.

The library echoes on the process's standard output through the C runtime,
not through sys.stdout: text that Python has buffered and not yet flushed
comes out after the echo. Flush first (print(..., flush=True), or
sys.stdout.flush(), or run python3 -u) to keep both in order.
"""
import ctypes
import enum
import os
import sys

__all__ = ["IniItem", "Library", "Result", "ValueType", "LINE_CAPACITY"]
__version__ = "1.0.0"

LINE_CAPACITY = 1024  # one line with its terminating zero


class Result(enum.IntEnum):
    OK = 0
    WRITE_FAILED = 1
    BAD_ARGUMENT = 3
    OPEN_FAILED = 4

    def __str__(self):
        return f"Result.{self.name}"

    __repr__ = __str__


class ValueType(enum.IntEnum):
    BOOL = 0
    INT = 1
    STRING = 2


class IniItem(ctypes.Structure):
    """One setting for the batch functions, in the platform's natural layout."""
    _fields_ = [("key", ctypes.c_char_p), ("value", ctypes.c_void_p), ("type", ctypes.c_int32)]


def _library_name():
    return "Tessamere.dll" if sys.platform == "win32" else "libTessamere.so.1"


def _default_path():
    """The library beside this module when it is there, else its name for the
    system's own search."""
    beside = os.path.join(os.path.dirname(os.path.abspath(__file__)), _library_name())
    return beside if os.path.exists(beside) else _library_name()


def _text(value):
    return value.encode("utf-8", "surrogateescape")


def _type_of(value):
    if isinstance(value, bool):
        return ValueType.BOOL
    if isinstance(value, int):
        return ValueType.INT
    if isinstance(value, str):
        return ValueType.STRING
    raise TypeError(f"a setting is a bool, int or str, not {type(value).__name__}")


def _storage(value):
    """Caller storage holding `value`, of the form its type names."""
    kind = _type_of(value)
    if kind is ValueType.BOOL:
        return kind, ctypes.c_ubyte(1 if value else 0)
    if kind is ValueType.INT:
        if not -2**31 <= value < 2**31:
            raise OverflowError("an int setting is a 32-bit signed number")
        return kind, ctypes.c_int32(value)
    text = _text(value)
    if len(text) >= LINE_CAPACITY:
        raise ValueError("a string setting holds at most 1023 bytes")
    buffer = ctypes.create_string_buffer(LINE_CAPACITY)
    buffer.value = text
    return kind, buffer


def _value(kind, storage):
    if kind is ValueType.BOOL:
        return storage.value != 0
    if kind is ValueType.INT:
        return storage.value
    return storage.value.decode("utf-8", "surrogateescape")


class Library:
    """The loaded library; `path` names it, by default the one inside this package."""

    def __init__(self, path=None):
        self.path = path or _default_path()
        self._lib = ctypes.CDLL(self.path)
        text, items = ctypes.c_char_p, ctypes.POINTER(IniItem)
        for name, arguments in [
                ("ReadIniItemData", [text, text, ctypes.c_void_p, ctypes.c_int32]),
                ("WriteIniItemData", [text, text, ctypes.c_void_p, ctypes.c_int32]),
                ("ReadIniData", [text, items, ctypes.c_int32]),
                ("WriteIniData", [text, items, ctypes.c_int32])]:
            function = getattr(self._lib, name)
            function.argtypes, function.restype = arguments, ctypes.c_int32

    def read_item(self, ini_path, key, default):
        """Reads one setting of the type of `default`: returns (Result, value)."""
        kind, storage = _storage(default)
        result = self._lib.ReadIniItemData(os.fsencode(ini_path), _text(key),
                                           ctypes.byref(storage), kind)
        return Result(result), _value(kind, storage)

    def write_item(self, ini_path, key, value):
        """Writes one setting of the type of `value`: returns a Result."""
        kind, storage = _storage(value)
        return Result(self._lib.WriteIniItemData(os.fsencode(ini_path), _text(key),
                                                 ctypes.byref(storage), kind))

    def read(self, ini_path, defaults):
        """Reads the settings a {key: default} mapping names in one pass:
        returns (Result, {key: value})."""
        records, storage = self._records(defaults)
        result = self._lib.ReadIniData(os.fsencode(ini_path), records, len(records))
        return Result(result), {key: _value(kind, held) for key, (kind, held) in
                                zip(defaults, storage)}

    def write(self, ini_path, settings):
        """Replaces the file by the settings of a {key: value} mapping: returns a Result."""
        records, _ = self._records(settings)
        return Result(self._lib.WriteIniData(os.fsencode(ini_path), records, len(records)))

    @staticmethod
    def _records(settings):
        """An IniItem array over `settings`, and the storage it points into
        (which must outlive the call)."""
        storage = [_storage(value) for value in settings.values()]
        records = (IniItem * len(storage))()
        for record, key, (kind, held) in zip(records, settings, storage):
            record.key, record.value, record.type = _text(key), ctypes.addressof(held), kind
        return records, storage
