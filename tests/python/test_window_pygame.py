"""The demo scene in a pygame window (SDL2's own OpenGL 4.5 context, on Xvfb)
looks like the headless demo."""

import os
import shutil
import subprocess
import sys

import numpy as np
import pytest

from helpers import ROOT, tool_env
from demo_picture import assert_shows_demo_scene, load_rgb

SIZE = (200, 150)


@pytest.fixture(scope="module")
def display():
    """A fresh Xvfb server on a display number it picks itself."""
    xvfb = shutil.which("Xvfb")
    assert xvfb, "Xvfb is missing: run scripts/setup.sh"
    read_end, write_end = os.pipe()
    server = subprocess.Popen([xvfb, "-displayfd", str(write_end), "-screen", "0", "640x480x24", "-nolisten", "tcp"],
                              pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=tool_env())
    os.close(write_end)
    with os.fdopen(read_end) as announced:
        number = announced.readline().strip()
    assert number.isdigit(), "Xvfb did not start"
    yield f":{number}"
    server.terminate()
    server.wait(timeout=30)


def run_example(args, env):
    full_env = dict(os.environ)
    full_env["PYTHONPATH"] = ROOT + os.pathsep + full_env.get("PYTHONPATH", "")
    full_env.update(env)
    result = subprocess.run([sys.executable, *args], capture_output=True, text=True, timeout=180, env=full_env)
    assert result.returncode == 0, result.stdout + result.stderr
    return result.stdout


def test_pygame_window_draws_the_demo_scene(display, tmp_path):
    size = f"{SIZE[0]}x{SIZE[1]}"
    out = run_example([os.path.join(ROOT, "examples", "window_pygame.py"), "--size", size, "--frames", "3",
                       "--screenshot", str(tmp_path / "window.png")],
                      {"DISPLAY": display, "PYOPENGL_PLATFORM": "glx"})
    assert out.strip().endswith("3 frames drawn")
    # The window has no multisampling: compared with a headless picture without it.
    run_example(["-m", "tessor", "demo", str(tmp_path / "headless.png"), "--size", size, "--samples", "0"], {})

    window = load_rgb(tmp_path / "window.png")
    assert_shows_demo_scene(window, *SIZE)
    headless = load_rgb(tmp_path / "headless.png")
    # The same driver behind both contexts: the pictures agree but for rounding.
    matching = (np.abs(window - headless) <= 1).all(axis=-1)
    assert matching.mean() > 0.995
