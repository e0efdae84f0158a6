"""Every Python snippet of the README and the guide runs as printed."""

import glob
import os
import subprocess
import sys

import numpy as np
import pytest
from PIL import Image

from helpers import ROOT, run_program
from docs_snippets import all_snippets

SNIPPETS = all_snippets()


def run_snippet(code, directory):
    """Runs an unlabelled block exactly as printed with `-c`, in a fresh
    interpreter from `directory` that imports tspy and tessor but none of the
    test helpers. A labelled block runs through programs/doc_snippet.py."""
    env = dict(os.environ)
    env["PYTHONPATH"] = ROOT + os.pathsep + env.get("PYTHONPATH", "")
    return subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=300, env=env,
                          cwd=directory)


@pytest.mark.parametrize("found", [pytest.param(s, id=s.id) for s in SNIPPETS if s.label is None])
def test_snippet_runs_on_its_own_from_an_empty_directory(tmp_path, found):
    result = run_snippet(found.code, tmp_path)
    assert result.returncode == 0, f"{found.id}\n{result.stderr}"


def test_every_labelled_snippet_is_run_by_a_test():
    sources = ""
    for path in glob.glob(os.path.join(ROOT, "tests", "python", "*.py")):
        if os.path.basename(path) != "docs_snippets.py":
            with open(path, encoding="utf-8") as test:
                sources += test.read()
    orphans = [s.id for s in SNIPPETS if s.label and f'"{s.label}"' not in sources]
    assert orphans == []


def assert_walkthrough_picture(path):
    """The README's walkthrough: the orange sphere in the middle in front of the
    white triangle, the background in the corners."""
    pixels = np.asarray(Image.open(path))
    assert pixels.shape == (480, 640, 4)
    assert tuple(pixels[240, 320]) == (230, 102, 51, 255)  # the sphere, in its flat colour
    assert tuple(pixels[175, 320]) == (255, 255, 255, 255)  # the triangle's tip, above the sphere
    assert tuple(pixels[281, 265]) == (255, 255, 255, 255)  # its bottom left corner
    for corner in ((0, 0), (0, 639), (479, 0), (479, 639)):
        assert tuple(pixels[corner]) == (26, 26, 31, 255)
    assert tuple(pixels[160, 320]) == (26, 26, 31, 255)  # above the tip


def test_walkthrough_prints_the_camera_matrix_and_writes_the_picture(tmp_path):
    result = run_program("doc_snippet", "README.md", "walkthrough", timeout=300, cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    rows = [line for line in result.stdout.splitlines() if line.strip()]
    assert len(rows) == 4 and rows[0].startswith("[[")
    assert sorted(os.listdir(tmp_path)) == ["drawing.png"]
    assert_walkthrough_picture(tmp_path / "drawing.png")


def test_glfw_wiring_drives_the_camera(display, tmp_path):
    # The wiring is a fragment of a program: the child gives it a window and a scene.
    result = run_program("glfw_wiring", "README.md", "glfw-mouse-wiring", env={"DISPLAY": display}, cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    assert result.stdout.split() == ["True", "True", "True"]  # orbits at its distance, the wheel comes closer
