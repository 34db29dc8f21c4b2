"""Builds the Tessamere library with CMake from the source tree around this
folder and ships it inside the package, beside the module that loads it.

TESSAMERE_LIBRARY names an already built library to ship instead (a
Windows DLL cross-built with mingw-w64, say). CMake 3.25 and a C++20
compiler are needed otherwise.
"""
import os
import shutil
import subprocess
import sys

from setuptools import setup
from setuptools.command.build_py import build_py
from setuptools.dist import Distribution

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
LIBRARY = "Tessamere.dll" if sys.platform == "win32" else "libTessamere.so.1"


def build_library(folder):
    """Configures and builds the shared library alone in `folder`; returns its path."""
    if not os.path.exists(os.path.join(SOURCE, "CMakeLists.txt")):
        sys.exit(f"tessamere: no CMakeLists.txt in {SOURCE}: build from a source tree, "
                 "or set TESSAMERE_LIBRARY to a built library")
    generator = ["-G", "Ninja"] if shutil.which("ninja") else []
    subprocess.run(["cmake", "-S", SOURCE, "-B", folder, *generator, "-DCMAKE_BUILD_TYPE=Release",
                    "-DTESSAMERE_BUILD_TESTS=OFF", "-DTESSAMERE_BUILD_EXAMPLES=OFF"], check=True)
    subprocess.run(["cmake", "--build", folder, "--target", "Tessamere"], check=True)
    return os.path.join(folder, LIBRARY)


class BuildWithLibrary(build_py):
    """build_py that also places the library and the licence in the package."""

    def run(self):
        super().run()
        package = os.path.join(self.build_lib, "tessamere")
        library = os.environ.get("TESSAMERE_LIBRARY") or build_library(
            os.path.join(os.path.abspath(self.get_finalized_command("build").build_temp), "cmake"))
        # A wheel holds no symbolic links: copy the file that the SONAME names.
        shutil.copyfile(os.path.realpath(library), os.path.join(package, LIBRARY))
        shutil.copyfile(os.path.join(SOURCE, "LICENSE"), os.path.join(package, "LICENSE"))


class BinaryDistribution(Distribution):
    """The package carries a compiled library: its wheel is for one platform."""

    def has_ext_modules(self):
        return True


setup(cmdclass={"build_py": BuildWithLibrary}, distclass=BinaryDistribution)
