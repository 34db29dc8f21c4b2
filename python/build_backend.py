"""Builds the tessamere wheel: the module, the Tessamere library built with
CMake from the source tree around this folder, and the licence.

Python's standard library alone does the work, so `pip install ./python`
needs neither setuptools nor wheel. TESSAMERE_LIBRARY names an already built
library to ship instead (a Windows DLL cross-built with mingw-w64, say);
otherwise CMake 3.25 and a C++20 compiler are needed.
"""
import base64
import hashlib
import os
import re
import shutil
import subprocess
import sys
import sysconfig
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
NAME = "tessamere"
LIBRARY = "Tessamere.dll" if sys.platform == "win32" else "libTessamere.so.1"


def _version():
    with open(os.path.join(HERE, NAME, "__init__.py"), encoding="utf-8") as module:
        return re.search(r'^__version__ = "([^"]+)"', module.read(), re.M).group(1)


METADATA = """Metadata-Version: 2.1
Name: tessamere
Version: {version}
Summary: Keeps a handful of settings in a plain-text settings file (ctypes over the Tessamere library)
Author: The Tessamere developers
License: MIT
Requires-Python: >=3.8
Classifier: License :: OSI Approved :: MIT License
Classifier: Programming Language :: Python :: 3
Classifier: Programming Language :: C++
Classifier: Operating System :: POSIX :: Linux
Classifier: Operating System :: Microsoft :: Windows
"""


def _build_library():
    """Configures and builds the shared library alone; returns its path."""
    if not os.path.exists(os.path.join(SOURCE, "CMakeLists.txt")):
        sys.exit(f"tessamere: no CMakeLists.txt in {SOURCE}: build from a source tree, "
                 "or set TESSAMERE_LIBRARY to a built library")
    folder = os.path.join(SOURCE, "build", "python")
    generator = ["-G", "Ninja"] if shutil.which("ninja") else []
    # Built apart from the host's output, which pip shows on a failure only.
    subprocess.run(["cmake", "-S", SOURCE, "-B", folder, *generator, "-DCMAKE_BUILD_TYPE=Release",
                    "-DTESSAMERE_BUILD_TESTS=OFF", "-DTESSAMERE_BUILD_EXAMPLES=OFF"],
                   check=True, stdout=sys.stderr)
    subprocess.run(["cmake", "--build", folder, "--target", "Tessamere"], check=True,
                   stdout=sys.stderr)
    return os.path.join(folder, LIBRARY)


def _record_line(name, data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return f"{name},sha256={digest},{len(data)}\n"


def get_requires_for_build_wheel(config_settings=None):
    return []


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    """Writes the wheel into `wheel_directory`; returns its file name. It
    carries a compiled library, so it is for this platform alone."""
    version = _version()
    platform = re.sub(r"[-.]", "_", sysconfig.get_platform())
    tag = f"py3-none-{platform}"
    info = f"{NAME}-{version}.dist-info"
    library = os.environ.get("TESSAMERE_LIBRARY") or _build_library()
    files = []
    for entry in sorted(os.listdir(os.path.join(HERE, NAME))):
        if entry.endswith(".py"):
            with open(os.path.join(HERE, NAME, entry), "rb") as module:
                files.append((f"{NAME}/{entry}", module.read()))
    # A wheel holds no symbolic links: the file that the SONAME names.
    with open(os.path.realpath(library), "rb") as built:
        files.append((f"{NAME}/{LIBRARY}", built.read()))
    with open(os.path.join(SOURCE, "LICENSE"), "rb") as licence:
        files.append((f"{NAME}/LICENSE", licence.read()))
    files.append((f"{info}/METADATA", METADATA.format(version=version).encode()))
    files.append((f"{info}/WHEEL", (f"Wheel-Version: 1.0\nGenerator: tessamere build_backend\n"
                                    f"Root-Is-Purelib: false\nTag: {tag}\n").encode()))
    wheel = f"{NAME}-{version}-{tag}.whl"
    record = f"{info}/RECORD"
    with zipfile.ZipFile(os.path.join(wheel_directory, wheel), "w", zipfile.ZIP_DEFLATED) as out:
        for name, data in files:
            out.writestr(name, data)
        out.writestr(record, "".join(_record_line(n, d) for n, d in files) + f"{record},,\n")
    return wheel


def build_sdist(sdist_directory, config_settings=None):
    raise RuntimeError("tessamere: no source distribution; build the wheel from the source "
                       "tree (pip install ./python)")
