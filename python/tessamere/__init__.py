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
not through sys.stdout. Each method flushes sys.stdout and sys.stderr first,
so Python's own output and the echo come out in the order they were made.

What the settings file cannot hold is refused with ValueError before the
library is called: a NUL in a path, key or value (it would cut the text), and
for the writers a CR, LF or 0x1A in a key or value, an "=" in a key, or a
setting line over 1023 characters. A wrong type raises TypeError.
"""
import collections.abc
import ctypes
import enum
import os
import sys
from typing import Dict, Mapping, Optional, Tuple, Union

__all__ = ["IniItem", "Library", "Result", "ValueType", "LINE_CAPACITY"]
__version__ = "1.0.0"

LINE_CAPACITY = 1024  # one line with its terminating zero: a line holds at most 1023 characters

Value = Union[bool, int, str]
Path = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]


class Result(enum.IntEnum):
    """The result of every call: the C library's IniResult codes.

    OK: the call ran to its end (a key not found is not a failure).
    WRITE_FAILED: a writer could not store the file, or refused to.
    BAD_ARGUMENT: an empty mapping given to read or write; nothing was
    opened or echoed (the package itself refuses a text too long for a line).
    OPEN_FAILED: the settings file could not be opened.

    A Result prints as its name: str(Result.OK) == "Result.OK".
    """
    OK = 0
    WRITE_FAILED = 1
    BAD_ARGUMENT = 3
    OPEN_FAILED = 4

    def __str__(self):
        return f"Result.{self.name}"

    __repr__ = __str__


class ValueType(enum.IntEnum):
    """The C library's IniValueType codes, which a value's Python type picks:
    BOOL for bool (one byte, stored as True/False), INT for int (32-bit
    signed, stored in decimal), STRING for str (the text itself)."""
    BOOL = 0
    INT = 1
    STRING = 2


class IniItem(ctypes.Structure):
    """One setting for the batch functions, in the platform's natural layout."""
    _fields_ = [("key", ctypes.c_char_p), ("value", ctypes.c_void_p), ("type", ctypes.c_int32)]


# What a writer puts between key and value on the line it stores.
_ITEM_SEPARATOR, _FILE_SEPARATOR = b"= ", b" = "


def _library_name():
    return "Tessamere.dll" if sys.platform == "win32" else "libTessamere.so.1"


def _default_path():
    """The library beside this module when it is there, else its name for the
    system's own search."""
    beside = os.path.join(os.path.dirname(os.path.abspath(__file__)), _library_name())
    return beside if os.path.exists(beside) else _library_name()


def _flush():
    """Empties Python's buffers of standard output and error before the
    library echoes on the file descriptor beneath them."""
    for stream in (sys.stdout, sys.stderr):
        try:
            if stream is not None:
                stream.flush()
        except (OSError, ValueError):
            pass  # a closed or broken stream: the echo is dropped there too


def _no_nul(text, what):
    if b"\0" in text:
        raise ValueError(f"embedded null byte in the {what}")
    return text


def _path(ini_path):
    return _no_nul(os.fsencode(ini_path), "path")


def _key(key):
    if not isinstance(key, str):
        raise TypeError(f"a key is a str, not {type(key).__name__}")
    return _no_nul(key.encode("utf-8", "surrogateescape"), "key")


def _type_of(value):
    if isinstance(value, bool):
        return ValueType.BOOL
    if isinstance(value, int):
        return ValueType.INT
    if isinstance(value, str):
        return ValueType.STRING
    raise TypeError(f"a setting is a bool, int or str, not {type(value).__name__}")


def _value_text(kind, value):
    """The text a writer stores for `value`, as the library formats it."""
    if kind is ValueType.BOOL:
        return b"True" if value else b"False"
    if kind is ValueType.INT:
        if not -2**31 <= value < 2**31:
            raise OverflowError("an int setting is a 32-bit signed number")
        return str(value).encode()
    return _no_nul(value.encode("utf-8", "surrogateescape"), "value")


def _check_line(key, text, separator):
    """Raises ValueError for a setting the file cannot hold as one line that
    the readers read back: the key and value texts `key` and `text`, joined
    by `separator` as the writer joins them."""
    for byte, name in ((b"\r", "CR"), (b"\n", "LF"), (b"\x1a", "0x1A")):
        if byte in key or byte in text:
            raise ValueError(f"key {key!r}: a key or value may not hold {name} "
                             "(the file would end the line there)")
    if b"=" in key:
        raise ValueError(f"key {key!r}: a key may not hold '=' (the readers split the line there)")
    length = len(key) + len(separator) + len(text)
    if length >= LINE_CAPACITY:
        raise ValueError(f"key {key!r}: the setting's line would hold {length} characters; "
                         f"a line holds at most {LINE_CAPACITY - 1}")


def _write_storage(kind, value, text):
    """Caller storage holding `value` for a writer."""
    if kind is ValueType.BOOL:
        return ctypes.c_ubyte(1 if value else 0)
    if kind is ValueType.INT:
        return ctypes.c_int32(value)
    return ctypes.create_string_buffer(text)


# A read's string buffer is filled with this byte, no NUL among it: a stored
# value ends with a NUL, so a buffer without one held no key.
_UNTOUCHED = b"\xff"


def _read_storage(default):
    kind = _type_of(default)
    if kind is ValueType.BOOL:
        return kind, ctypes.c_ubyte(1 if default else 0)
    if kind is ValueType.INT:
        _value_text(kind, default)
        return kind, ctypes.c_int32(default)
    return kind, ctypes.create_string_buffer(_UNTOUCHED * LINE_CAPACITY, LINE_CAPACITY)


def _read_value(kind, storage, default):
    if kind is ValueType.BOOL:
        return storage.value != 0
    if kind is ValueType.INT:
        return storage.value
    raw = storage.raw
    end = raw.find(b"\0")
    return default if end < 0 else raw[:end].decode("utf-8", "surrogateescape")


def _check_mapping(settings, what):
    if not isinstance(settings, collections.abc.Mapping):
        raise TypeError(f"{what} is a mapping of key to value, not {type(settings).__name__}")


def _records(storage):
    """An IniItem array over (key text, type, storage) triples, which must
    outlive the call."""
    records = (IniItem * len(storage))()
    for record, (key_text, kind, held) in zip(records, storage):
        record.key, record.value, record.type = key_text, ctypes.addressof(held), kind
    return records


class Library:
    """The loaded library; `path` names it, by default the one inside this package.

    Raises OSError when the library cannot be loaded, AttributeError when it
    lacks one of the four functions.
    """

    def __init__(self, path: Optional[str] = None):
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

    def read_item(self, ini_path: Path, key: str, default: Value) -> Tuple[Result, Value]:
        """Reads the first line whose key matches `key`, as the type of `default`.

        Returns (Result, value): (Result.OK, the value) when found, (Result.OK,
        default) when no line holds the key, (Result.OPEN_FAILED, default)
        when the file cannot be read. Echoes the value found and a line end
        (True as 1, False as 0). Raises TypeError for a key that is not a str
        or a default that is not a bool, int or str, ValueError for a NUL in
        the path or key, OverflowError for an int default beyond 32 bits.
        """
        path, key_text = _path(ini_path), _key(key)
        kind, storage = _read_storage(default)
        _flush()
        result = self._lib.ReadIniItemData(path, key_text, ctypes.byref(storage), kind)
        return Result(result), _read_value(kind, storage, default)

    def write_item(self, ini_path: Path, key: str, value: Value) -> Result:
        """Stores one setting in the [System Setup] section as "key= value",
        changing only its line (or adding it, creating the file if need be).

        Returns Result.OK, or Result.WRITE_FAILED when the file may not be
        written or the library refuses (another line for the key would be
        read first, a key starting with "["), the file then as it was. Echoes
        nothing. Raises TypeError and ValueError as `write` does.
        """
        path, key_text = _path(ini_path), _key(key)
        kind = _type_of(value)
        text = _value_text(kind, value)
        _check_line(key_text, text, _ITEM_SEPARATOR)
        storage = _write_storage(kind, value, text)
        _flush()
        return Result(self._lib.WriteIniItemData(path, key_text, ctypes.byref(storage), kind))

    def read(self, ini_path: Path,
             defaults: Mapping[str, Value]) -> Tuple[Result, Dict[str, Value]]:
        """Reads the settings a {key: default} mapping names in one forward pass.

        Returns (Result, {key: value}) with the default for each key not
        found: Result.OK whatever was found, Result.OPEN_FAILED when the file
        cannot be read, Result.BAD_ARGUMENT for an empty mapping. Echoes per
        key "index: key = " and the value or "Can't find this keyline" (a key
        standing before the one found last is said not found, then found on
        the rewind). Raises TypeError for a `defaults` that is not a mapping,
        and as `read_item` does.
        """
        _check_mapping(defaults, "defaults")
        path = _path(ini_path)
        storage = [(_key(key),) + _read_storage(default) for key, default in defaults.items()]
        records = _records(storage)
        _flush()
        result = self._lib.ReadIniData(path, records, len(records))
        values = {key: _read_value(kind, held, default)
                  for (key, default), (_, kind, held) in zip(defaults.items(), storage)}
        return Result(result), values

    def write(self, ini_path: Path, settings: Mapping[str, Value]) -> Result:
        """Replaces the file by "[System Setup]" and one "key = value" line per
        setting of a {key: value} mapping, in its order, CR LF line ends.

        Returns Result.OK, Result.OPEN_FAILED when the file cannot be created
        or replaced, Result.WRITE_FAILED when it could not be stored in full
        (the file then as it was), Result.BAD_ARGUMENT for an empty mapping.
        Echoes each value and a line end (True as 1, False as 0). Raises
        TypeError for a `settings` that is not a mapping, a key that is not a
        str or a value that is not a bool, int or str; ValueError for a NUL in
        the path, a key or a value, a CR, LF or 0x1A in a key or value, an
        "=" in a key, or a line over 1023 characters; OverflowError for an
        int beyond 32 bits. Nothing is written when one is raised.
        """
        _check_mapping(settings, "settings")
        path = _path(ini_path)
        storage = []
        for key, value in settings.items():
            key_text, kind = _key(key), _type_of(value)
            text = _value_text(kind, value)
            _check_line(key_text, text, _FILE_SEPARATOR)
            storage.append((key_text, kind, _write_storage(kind, value, text)))
        records = _records(storage)
        _flush()
        return Result(self._lib.WriteIniData(path, records, len(records)))
