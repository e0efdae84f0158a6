"""The demo scene in a pygame window (SDL2's own OpenGL 4.5 context, on Xvfb)
looks like the headless demo."""

import os
import subprocess
import sys

import numpy as np

from helpers import EXAMPLES, python_env, x_env
from demo_picture import assert_shows_demo_scene, load_rgb

SIZE = (200, 150)


def run_example(args, env=None):
    result = subprocess.run([sys.executable, *args], capture_output=True, text=True, timeout=180, env=python_env(env))
    assert result.returncode == 0, result.stdout + result.stderr
    return result.stdout


def test_pygame_window_draws_the_demo_scene(display, tmp_path):
    size = f"{SIZE[0]}x{SIZE[1]}"
    out = run_example([os.path.join(EXAMPLES, "window_pygame.py"), "--size", size, "--frames", "3",
                       "--screenshot", str(tmp_path / "window.png")], x_env(display))
    assert out.strip().endswith("3 frames drawn")
    # The window has no multisampling: compared with a headless picture without
    # it, of the same scene (the example makes its knot from arrays, as here).
    run_example(["-c", "import sys\n"
                 "from tessor import Offscreen\n"
                 "from tessor.demo_scene import DemoScene\n"
                 f"with Offscreen({SIZE[0]}, {SIZE[1]}, samples=0) as renderer:\n"
                 "    scene = DemoScene(renderer.engine, renderer.frame, renderer.scene)\n"
                 "    renderer.save(sys.argv[1])\n"
                 "    del scene\n", str(tmp_path / "headless.png")])

    window = load_rgb(tmp_path / "window.png")
    assert_shows_demo_scene(window, *SIZE)
    headless = load_rgb(tmp_path / "headless.png")
    # The same driver behind both contexts: the pictures agree but for rounding.
    matching = (np.abs(window - headless) <= 1).all(axis=-1)
    assert matching.mean() > 0.995
