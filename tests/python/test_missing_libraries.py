"""A machine without libEGL: the headless context, the offscreen renderer and
`python -m tessor demo` say what to install, in a child process whose loader
is pointed at a libEGL that is not there."""

import pytest

from helpers import run_program

ADVICE = "a headless context needs EGL and Mesa's drivers, on Debian: apt-get install libegl1 libegl-mesa0 libgl1-mesa-dri"


@pytest.mark.parametrize("what", [
    pytest.param("HeadlessContext", id="HeadlessContext"),
    pytest.param("Offscreen", id="Offscreen"),
])
def test_without_libegl_the_error_names_what_to_install(what):
    result = run_program("missing_libraries", what)
    assert result.returncode == 0, result.stderr
    message = result.stdout.strip()
    assert message == ("cannot load libEGL (libEGL-not-installed.so.1: cannot open shared object file: "
                       "No such file or directory); " + ADVICE)


def test_without_libegl_the_demo_command_fails_with_the_message(tmp_path):
    result = run_program("missing_libraries", "demo", tmp_path / "demo.png")
    assert result.returncode == 1
    assert result.stderr.startswith("python -m tessor demo: cannot load libEGL (")
    assert result.stderr.strip().endswith(ADVICE)
    assert "Traceback" not in result.stderr and result.stdout == ""
    assert not (tmp_path / "demo.png").exists()
