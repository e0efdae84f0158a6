"""Without an optional dependency, the helper that needs it says what to
install, and everything else in tessor goes on working. The dependency is
hidden from the import system of a child interpreter."""

import pytest

from helpers import program_report, run_program


@pytest.mark.parametrize("hidden, case, message", [
    pytest.param("glfw", "import-window",
                 "tessor.window needs glfw, an optional dependency of tessor: pip install glfw "
                 "(or pip install 'tessor[window]')", id="window-without-glfw"),
    pytest.param("PySide6", "import-qt",
                 "tessor.qt needs PySide6, an optional dependency of tessor: pip install PySide6-Essentials "
                 "(or pip install 'tessor[qt]')", id="qt-without-pyside6"),
    pytest.param("tqdm", "progress-bar",
                 "a progress bar needs tqdm, an optional dependency of tessor: pip install tqdm "
                 "(or pip install 'tessor[batch]')", id="progress-bar-without-tqdm"),
    pytest.param("jupyter_rfb", "import-notebook",
                 "tessor.notebook needs jupyter_rfb, an optional dependency of tessor: pip install jupyter_rfb "
                 "(or pip install 'tessor[notebook]')", id="notebook-without-jupyter-rfb"),
    pytest.param("imageio_ffmpeg", "record",
                 "recording a video needs imageio-ffmpeg, an optional dependency of tessor: pip install "
                 "imageio-ffmpeg (or pip install 'tessor[video]')", id="record-without-imageio-ffmpeg"),
    pytest.param("freetype", "label",
                 "tessor.text needs freetype-py, an optional dependency of tessor: pip install freetype-py "
                 "(or pip install 'tessor[text]')", id="text-without-freetype-py"),
    pytest.param("trimesh", "load-mesh",
                 "tessor.load_mesh needs trimesh, an optional dependency of tessor: pip install trimesh "
                 "(or pip install 'tessor[mesh]')", id="load-mesh-without-trimesh"),
    pytest.param("cmap", "colormap",
                 "tessor.colormap needs cmap, an optional dependency of tessor: pip install cmap "
                 "(or pip install 'tessor[colors]')", id="colormap-without-cmap"),
])
def test_missing_extra_names_what_to_install(hidden, case, message):
    assert program_report("missing_extras", hidden, case) == ["ImportError", message]


def test_batch_renders_without_tqdm_when_no_bar_was_asked_for():
    result = run_program("missing_extras", "tqdm", "render-without-bar", timeout=180)
    assert result.returncode == 0, result.stderr
    assert result.stdout.splitlines()[-1] == "(12, 16, 4)"
    assert result.stderr == ""


def test_the_demo_draws_without_its_labels_when_freetype_py_is_missing():
    result = run_program("missing_extras", "freetype", "demo-without-labels", timeout=180)
    assert result.returncode == 0, result.stderr
    assert result.stdout.splitlines()[-1] == "0 (12, 16, 4)"
