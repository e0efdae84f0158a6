"""The engine is one shared library in a process: tspy and the compiled part
of the tessor package, tessor._native, both link it, and it lies where both
find it, in a build tree as in an installed wheel."""

import os
import re
import subprocess

import tessor
import tspy
from helpers import tool_env


def dynamic_section(path):
    result = subprocess.run(["readelf", "-d", path], capture_output=True, text=True, env=tool_env(), check=True)
    return result.stdout


def needed(path):
    return re.findall(r"\(NEEDED\)\s+Shared library: \[(.+)\]", dynamic_section(path))


def engine_library_paths():
    with open("/proc/self/maps") as maps:
        return {line.split()[-1] for line in maps if "libtessor_engine" in line}


def test_tspy_and_tessor_native_share_one_engine_library():
    import tessor._native as native

    assert native.__doc__ == "Compiled parts of the tessor package, on the engine that tspy uses"
    # The same place relative to tspy whether both come from a build tree or a wheel.
    assert os.path.dirname(native.__file__) == os.path.join(os.path.dirname(tspy.__file__), "tessor")
    assert tessor.__name__ == native.__name__.rpartition(".")[0]
    [engine] = engine_library_paths()
    assert re.fullmatch(r"libtessor_engine\.so\.0(\.\d+)*", os.path.basename(engine))
    for module in (tspy.__file__, native.__file__):
        assert [name for name in needed(module) if name.startswith("libtessor_engine")] == ["libtessor_engine.so.0"]
