"""`pip wheel .` gives a wheel that installs into a fresh virtual environment,
renders the headless demo from there and brings its type stubs along."""

import glob
import os
import subprocess
import sys

import pytest

from conftest import ROOT, tool_env
from demo_picture import assert_shows_demo_scene, load_rgb


def run(command, env=None, **kwargs):
    # The wheel is a build of its own, not made for the sanitizer runtime: neither
    # the tools nor the interpreter that loads it run with it.
    result = subprocess.run([str(part) for part in command], capture_output=True, text=True, env=tool_env(env),
                            **kwargs)
    assert result.returncode == 0, f"{command}\n{result.stdout}\n{result.stderr}"
    return result.stdout


@pytest.mark.slow
def test_wheel_installs_into_a_fresh_venv_and_runs_the_demo(tmp_path):
    # Built without isolation from the packages already here, in the build
    # directory pyproject.toml names, so a second run only relinks.
    run([sys.executable, "-m", "pip", "wheel", ROOT, "--no-build-isolation", "--no-deps", "-q", "-w",
         tmp_path / "wheels"], timeout=1200)
    wheels = glob.glob(str(tmp_path / "wheels" / "tspy-*.whl"))
    assert len(wheels) == 1

    venv = tmp_path / "venv"
    # numpy, Pillow and PyOpenGL come from the interpreter's own site-packages.
    run([sys.executable, "-m", "venv", "--system-site-packages", venv], timeout=300)
    python = venv / "bin" / "python"
    run([python, "-m", "pip", "install", "-q", "--no-deps", "--no-index", "--ignore-installed", wheels[0]],
        timeout=300)

    env = {key: value for key, value in os.environ.items() if key != "PYTHONPATH"}
    env["PYOPENGL_PLATFORM"] = "egl"
    site = run([python, "-c", "import sysconfig; print(sysconfig.get_path('platlib'))"], env=env).strip()
    module = run([python, "-c", "import tspy; print(tspy.__file__)"], env=env, cwd=tmp_path).strip()
    assert os.path.dirname(module) == site

    picture = tmp_path / "demo.png"
    run([python, os.path.join(ROOT, "examples", "demo.py"), picture, "--size", "160x120"], env=env, cwd=tmp_path,
        timeout=300)
    assert_shows_demo_scene(load_rgb(picture), 160, 120)

    with open(os.path.join(ROOT, "bindings", "tspy.pyi")) as checked_in:
        stubs = checked_in.read()
    for installed in (os.path.join(site, "tspy.pyi"), os.path.join(site, "tspy-stubs", "__init__.pyi")):
        with open(installed) as copy:
            assert copy.read() == stubs
    assert os.path.isfile(os.path.join(site, "tspy-stubs", "py.typed"))
