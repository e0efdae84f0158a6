"""A machine without libEGL: the headless context, the offscreen renderer and
`python -m tessor demo` say what to install, in a child process whose loader
is pointed at a libEGL that is not there."""

import pytest

from helpers import run_python

# The library lookup answers with a file name that does not exist, so the
# loader's own dlopen fails as it does when libEGL is not installed.
HIDE_EGL = """
import ctypes.util
_find = ctypes.util.find_library
ctypes.util.find_library = lambda name: "libEGL-not-installed.so.1" if name == "EGL" else _find(name)
"""

ADVICE = "a headless context needs EGL and Mesa's drivers, on Debian: apt-get install libegl1 libegl-mesa0 libgl1-mesa-dri"


@pytest.mark.parametrize("call", [
    pytest.param("tessor.HeadlessContext(8, 8)", id="HeadlessContext"),
    pytest.param("tessor.Offscreen(8, 8)", id="Offscreen"),
])
def test_without_libegl_the_error_names_what_to_install(call):
    result = run_python(HIDE_EGL + f"""
import tessor
try:
    {call}
except tessor.EGLError as error:
    print(error)
""")
    assert result.returncode == 0, result.stderr
    message = result.stdout.strip()
    assert message == ("cannot load libEGL (libEGL-not-installed.so.1: cannot open shared object file: "
                       "No such file or directory); " + ADVICE)


def test_without_libegl_the_demo_command_fails_with_the_message(tmp_path):
    result = run_python(HIDE_EGL + f"""
import runpy, sys
sys.argv = ["tessor", "demo", {str(tmp_path / "demo.png")!r}]
runpy.run_module("tessor", run_name="__main__")
""")
    assert result.returncode == 1
    assert result.stderr.startswith("python -m tessor demo: cannot load libEGL (")
    assert result.stderr.strip().endswith(ADVICE)
    assert "Traceback" not in result.stderr and result.stdout == ""
    assert not (tmp_path / "demo.png").exists()
