"""The engine is one shared library in a process: tspy and the compiled part
of the tessor package, tessor._native, both link it, and it lies where both
find it, in a build tree as in an installed wheel. Neither it nor the modules
link a GL library: importing them loads none, and an Engine constructed where
the process has none refuses with the usual message."""

import os
import re

import tessor
import tspy
from helpers import GL_LIBRARY, needed_libraries, program_report

NOT_LOADED = ("OpenGL is not available: a current OpenGL context is needed, and an Engine must be constructed "
              "while it is current")


def engine_library_paths():
    with open("/proc/self/maps") as maps:
        return {line.split()[-1] for line in maps if "libtessor_engine" in line}


def test_tspy_and_tessor_native_share_one_engine_library():
    import tessor._native as native

    assert native.__doc__ == "Compiled parts of the tessor package, on the engine that tspy uses"
    # The same place relative to tspy whether both come from a build tree or a wheel.
    assert os.path.dirname(native.__file__) == os.path.join(os.path.dirname(tspy.__file__), "tessor")
    assert tessor.__name__ == native.__name__.rpartition(".")[0]
    # Versioned in a build tree, one plain file in a wheel (which keeps no links).
    [engine] = engine_library_paths()
    assert re.fullmatch(r"libtessor_engine\.so(\.0(\.\d+)*)?", os.path.basename(engine))
    for module in (tspy.__file__, native.__file__):
        [soname] = [name for name in needed_libraries(module) if name.startswith("libtessor_engine")]
        assert os.path.basename(engine).startswith(soname)


def test_no_gl_library_is_linked():
    import tessor._native as native

    [engine] = engine_library_paths()
    for path in (tspy.__file__, native.__file__, engine):
        assert [name for name in needed_libraries(path) if GL_LIBRARY.match(name)] == [], path


def test_without_any_gl_library_loaded_the_engine_refuses_with_the_message():
    assert program_report("gl_libraries", quiet=True) == {"loaded": [], "refusal": NOT_LOADED}
