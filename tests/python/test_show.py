"""tessor.show and `python -m tessor show` in each of their three situations: in
a Jupyter kernel (an EngineView), on a display (a Window with the mouse
camera, under Xvfb), and with neither (a PNG file whose name it prints); and
the arguments it refuses."""

import glob
import os
import re
import subprocess
import sys
import tempfile

import nbclient
import nbformat
import numpy as np
import pytest
from PIL import Image

import tessor
from helpers import ROOT, cube_mesh, program_report, python_env, run_program, write_obj, x_env

PRINTED = re.compile(r"tessor\.show: no notebook and no display: the picture is in (\S+\.png)")


@pytest.fixture(scope="module")
def cube_file(tmp_path_factory):
    """A unit cube around the origin, its sides with vertices of their own."""
    return write_obj(tmp_path_factory.mktemp("show") / "cube.obj", *cube_mesh(offset=(-0.5, -0.5, -0.5)))


def assert_framed_in_the_middle(picture, width=160, height=120, object_rgb=None):
    """The object covers the middle, the corners are the background."""
    assert picture.shape == (height, width, 4)
    corners = {tuple(picture[y, x]) for y in (0, height - 1) for x in (0, width - 1)}
    assert len(corners) == 1
    middle = tuple(picture[height // 2, width // 2])
    assert middle not in corners
    if object_rgb is not None:
        assert middle[:3] == object_rgb


def test_without_notebook_or_display_the_command_writes_a_png_and_prints_its_name(cube_file, tmp_path):
    result = subprocess.run([sys.executable, "-m", "tessor", "show", str(cube_file), "--size", "160x120"],
                            capture_output=True, text=True, env=python_env(x_env(None)), cwd=tmp_path, timeout=300)
    assert result.returncode == 0, result.stderr
    [path] = PRINTED.fullmatch(result.stdout.strip()).groups()
    try:
        lit = np.asarray(Image.open(path))
    finally:
        os.remove(path)
    assert_framed_in_the_middle(lit)
    # Lit by the default lights: the three sides facing the camera differ in brightness.
    assert len({tuple(lit[y, x, :3]) for y, x in ((15, 80), (60, 70), (60, 125))}) == 3
    assert os.listdir(tmp_path) == []


def test_a_file_that_cannot_be_loaded_is_reported_and_leaves_no_picture(tmp_path):
    before = set(glob.glob(os.path.join(tempfile.gettempdir(), "tessor-show-*.png")))
    result = subprocess.run([sys.executable, "-m", "tessor", "show", "missing.obj"], capture_output=True, text=True,
                            env=python_env(x_env(None)), cwd=tmp_path, timeout=300)
    assert (result.returncode, result.stdout) == (1, "")
    assert result.stderr.startswith("python -m tessor show: cannot load mesh file 'missing.obj': ")
    assert set(glob.glob(os.path.join(tempfile.gettempdir(), "tessor-show-*.png"))) == before


def test_a_tspy_object_shares_the_context_it_was_made_in():
    report = program_report("show_driver", "object", env=x_env(None), timeout=300)
    try:
        picture = np.asarray(Image.open(report["path"]))
    finally:
        os.remove(report["path"])
    # The sphere's own flat colour, drawn by its default program.
    assert_framed_in_the_middle(picture, object_rgb=(255, 0, 0))
    assert report["current"] is True


def test_without_pillow_the_error_says_how_to_get_a_picture():
    assert program_report("show_driver", "no-pillow", env=x_env(None)) == [
        "RuntimeError", "show(): there is no notebook and no display to show the picture in, and writing it to a PNG "
        "file needs Pillow: pip install Pillow (or pip install 'tessor[image]'); or set DISPLAY for a window "
        "(pip install 'tessor[window]')"]


def test_on_a_display_a_window_with_the_mouse_camera_shows_it_until_closed(display, cube_file, tmp_path):
    screenshot = tmp_path / "window.png"
    report = program_report("show_driver", "window", cube_file, screenshot, env=x_env(display), timeout=300)
    assert report == {"controller": True, "size": [160, 120], "arguments": [[], {}], "returned": None}
    assert_framed_in_the_middle(np.asarray(Image.open(screenshot)))


def test_in_a_notebook_it_returns_a_view(cube_file, tmp_path, monkeypatch):
    monkeypatch.setenv("PYTHONPATH", ROOT + os.pathsep + os.environ.get("PYTHONPATH", ""))
    monkeypatch.delenv("DISPLAY", raising=False)
    notebook = nbformat.v4.new_notebook(cells=[nbformat.v4.new_code_cell(
        "import numpy as np, tessor\n"
        f"view = tessor.show({str(cube_file)!r}, size=(160, 120))\n"
        "picture = view.get_frame()\n"
        "print(type(view).__name__, picture.shape)\n"
        "np.save('picture.npy', picture)\n"
        "view")])
    nbclient.NotebookClient(notebook, timeout=300, kernel_name="python3",
                            resources={"metadata": {"path": str(tmp_path)}}).execute()
    [cell] = notebook.cells
    assert [output.get("text") for output in cell.outputs if output["output_type"] == "stream"] == [
        "EngineView (120, 160, 4)\n"]
    assert any("application/vnd.jupyter.widget-view+json" in output.get("data", {}) for output in cell.outputs)
    assert_framed_in_the_middle(np.load(tmp_path / "picture.npy"))


@pytest.mark.parametrize("items, options, error, message", [
    ((), {}, ValueError, "show(): nothing to show: give it tspy.Objects, mesh files, trimesh objects or (N, 3) arrays"),
    ((3,), {}, TypeError, "show(): an item is a tspy.Object, a mesh file's path, a trimesh object or an (N, 3) array "
                          "of points, not int"),
    ((np.zeros((4, 2)),), {}, ValueError, "show(): an array is shown as points and must have the shape (N, 3) with "
                                          "N > 0, not (4, 2)"),
    ((np.zeros((4, 3)),), {"size": 5}, TypeError, "show(): size is (width, height) in pixels, not 5"),
    ((np.zeros((4, 3)),), {"title": 1}, TypeError, "show(): title must be a str, not int"),
])
def test_bad_arguments_are_refused_before_anything_is_made(items, options, error, message):
    with pytest.raises(error) as caught:
        tessor.show(*items, **options)
    assert str(caught.value) == message


def test_the_readme_quick_start_writes_its_two_pictures_without_a_display(tmp_path):
    result = run_program("doc_snippet", "README.md", "quick-start", env=x_env(None), cwd=tmp_path, timeout=300)
    assert result.returncode == 0, result.stderr
    paths = [PRINTED.fullmatch(line).group(1) for line in result.stdout.splitlines()]
    pictures = []
    for path in paths:
        pictures.append(np.asarray(Image.open(path)))
        os.remove(path)
    assert [picture.shape for picture in pictures] == [(600, 800, 4), (480, 640, 4)]
    for picture in pictures:
        corner = picture[0, 0]
        assert all((picture[y, x] == corner).all() for y in (0, -1) for x in (0, -1))
        assert tuple(corner) == (26, 26, 31, 255)  # show's background
        assert (picture != corner).any(axis=2).mean() > 0.02  # the torus and the points
    assert os.listdir(tmp_path) == ["torus.glb"]
