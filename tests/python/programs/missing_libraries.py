"""Run by test_missing_libraries: points the library lookup of this process at
a libEGL that is not there, so that the loader's dlopen fails as it does when
libEGL is not installed, then makes a headless context, makes an offscreen
renderer, or runs `python -m tessor demo PATH`.

    python3 missing_libraries.py HeadlessContext|Offscreen     prints the EGLError
    python3 missing_libraries.py demo PATH                     exits as the command does
"""

import ctypes.util
import runpy
import sys


def hide_libegl():
    find = ctypes.util.find_library
    ctypes.util.find_library = lambda name: "libEGL-not-installed.so.1" if name == "EGL" else find(name)


MAKERS = {"HeadlessContext": lambda tessor: tessor.HeadlessContext(8, 8),
          "Offscreen": lambda tessor: tessor.Offscreen(8, 8)}


def make(what):
    import tessor

    try:
        MAKERS[what](tessor)
    except tessor.EGLError as error:
        print(error)


def demo(path):
    sys.argv = ["tessor", "demo", path]
    runpy.run_module("tessor", run_name="__main__")


if __name__ == "__main__":
    hide_libegl()
    if sys.argv[1] == "demo":
        demo(sys.argv[2])
    else:
        make(sys.argv[1])
