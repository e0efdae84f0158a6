"""Every Python snippet of the README and of the pages under docs/ runs as printed."""

import glob
import os
import subprocess
import sys

import pytest

from helpers import ROOT, run_program
from docs_snippets import all_snippets, assert_walkthrough_picture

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


def test_walkthrough_prints_the_camera_matrix_and_writes_the_picture(tmp_path):
    result = run_program("doc_snippet", "docs/content.md", "walkthrough", timeout=300, cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    rows = [line for line in result.stdout.splitlines() if line.strip()]
    assert len(rows) == 4 and rows[0].startswith("[[")
    assert sorted(os.listdir(tmp_path)) == ["drawing.png"]
    assert_walkthrough_picture(tmp_path / "drawing.png")


def test_glfw_wiring_drives_the_camera(display, tmp_path):
    # The wiring is a fragment of a program: the child gives it a window and a scene.
    result = run_program("glfw_wiring", "docs/interactive.md", "glfw-mouse-wiring", env={"DISPLAY": display}, cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    assert result.stdout.split() == ["True", "True", "True"]  # orbits at its distance, the wheel comes closer
