"""The main job: the headless demo writes a PNG that shows the demo scene."""

import os
import subprocess
import sys

import numpy as np
import pytest
from PIL import Image

from conftest import ROOT
from demo_checks import DEMO_CAMERA, mismatches


def run_demo(*args):
    env = dict(os.environ)
    env["PYTHONPATH"] = ROOT + os.pathsep + env.get("PYTHONPATH", "")
    return subprocess.run([sys.executable, os.path.join(ROOT, "examples", "demo.py"), *args], capture_output=True,
                          text=True, timeout=300, env=env, cwd=ROOT)


@pytest.mark.parametrize("size", [None, "160x120", "240x180", "333x500"])
def test_demo_writes_the_scene_to_a_png(tmp_path, size):
    output = tmp_path / "demo.png"
    result = run_demo(str(output), *(["--size", size] if size else []))
    assert result.returncode == 0, result.stderr
    assert result.stdout.strip() == str(output)
    image = np.asarray(Image.open(output).convert("RGB"))
    expected_size = tuple(int(v) for v in (size or "800x600").split("x"))
    assert image.shape == (expected_size[1], expected_size[0], 3)
    assert mismatches(image, *DEMO_CAMERA) == []


def test_checks_notice_a_wrong_picture(tmp_path):
    output = tmp_path / "demo.png"
    assert run_demo(str(output), "--size", "240x180").returncode == 0
    image = np.asarray(Image.open(output).convert("RGB"))
    assert mismatches(np.flipud(image), *DEMO_CAMERA) != []  # upside down
    assert mismatches(image, (0.3, 1.6, -4.0), *DEMO_CAMERA[1:]) != []  # seen from elsewhere
