"""The Qt widget on a real X server (Xvfb, Qt's xcb platform), driven through
the Qt example: it shows the demo scene, mouse drags and the wheel move the
camera, a resize reaches the engine, and the slider changes the picture."""

import numpy as np
import pytest

from helpers import program_report, run_example, run_program, x_env
from demo_checks import expected_orbit, expected_pan, expected_zoom
from demo_picture import assert_like_headless, load_rgb
import tessor.demo_scene as demo_scene
from render_helpers import rgb8


def qt_env(display):
    return x_env(display, {"QT_QPA_PLATFORM": "xcb"})


def run_driver(display, action, tmp_path):
    """The driver's report, and the picture the widget showed at the end."""
    path = tmp_path / f"{action}.png"
    report = program_report("qt_driver", action, path, timeout=300, env=qt_env(display), cwd=tmp_path)
    return report, load_rgb(path)


def test_widget_shows_the_demo_scene_at_its_own_size(display, tmp_path):
    report, picture = run_driver(display, "show", tmp_path)
    width, height = report["widget size"]
    assert report["camera size"] == [width, height]
    assert report["picture"] == [height, width, 4]
    assert report["samples"] == [0, 4]
    assert_like_headless(picture, tmp_path)


@pytest.mark.parametrize("action, expected", [
    pytest.param("orbit", expected_orbit, id="left-drag-orbits"),
    pytest.param("pan", expected_pan, id="right-drag-pans"),
    pytest.param("zoom", expected_zoom, id="wheel-zooms"),
])
def test_mouse_moves_the_camera_and_the_picture_follows(display, tmp_path, action, expected):
    report, _ = run_driver(display, action, tmp_path)
    position, look_at = expected(report["before"])
    np.testing.assert_allclose(report["after"]["pos"], position, atol=2e-4)
    np.testing.assert_allclose(report["after"]["look_at"], look_at, atol=2e-4)
    assert report["changed pixels"] > 500


def test_resize_reaches_the_engine(display, tmp_path):
    report, picture = run_driver(display, "resize", tmp_path)
    assert min(report["grew"]) > 0
    width, height = report["widget size"]
    assert report["camera size"] == [width, height]
    assert picture.shape == (height, width, 3)
    assert_like_headless(picture, tmp_path)


def test_a_drag_draws_drafts_and_the_still_picture_after_it_is_full_quality(display, tmp_path):
    report, _ = run_driver(display, "quality", tmp_path)
    assert report["draft's largest difference from the picture without multisampling"] == 0
    assert report["still's largest difference from the full-quality picture"] == 0
    assert report["pixels the still picture smooths"] > 300


def test_slider_changes_the_flag_tint(display, tmp_path):
    report, _ = run_driver(display, "slider", tmp_path)
    assert report["flag before"] == list(rgb8(demo_scene.TINT))
    assert np.abs(np.array(report["flag after"]) - report["tint"]).max() <= 1
    assert report["changed pixels"] > 100


def test_example_writes_a_screenshot(display, tmp_path):
    shot = tmp_path / "qt.png"
    result = run_example("qt_viewer", "--size", "320x240", "--screenshot", shot, env=qt_env(display), cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    assert_like_headless(load_rgb(shot), tmp_path)


def test_readme_qt_snippet_shows_the_demo_scene(display, tmp_path):
    result = run_program("doc_snippet", "docs/interactive.md", "qt", timeout=300, env=qt_env(display), cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    picture = load_rgb(tmp_path / "widget.png")
    assert picture.shape == (480, 640, 3)
    assert_like_headless(picture, tmp_path)


@pytest.mark.parametrize("call, error, message", [
    pytest.param(lambda qt: qt.surface_format(-1), ValueError, "samples must be at least 0, not -1", id="samples"),
    pytest.param(lambda qt: qt.surface_format(4.0), TypeError, "samples must be an int, not float", id="samples-type"),
    pytest.param(lambda qt: qt.EngineWidget(setup=5), TypeError, "setup must be callable, not int", id="setup"),
])
def test_bad_widget_arguments_are_refused(call, error, message):
    import tessor.qt

    with pytest.raises(error) as caught:
        call(tessor.qt)
    assert str(caught.value) == message



HEADLESS = "To run headless, set DISPLAY (a virtual one from Xvfb will do), or render without a display through " \
           "tessor.Offscreen."


@pytest.mark.parametrize("display, problem", [
    pytest.param(None, "there is no display (DISPLAY is not set)", id="no-display"),
    pytest.param(":93", "the X display :93 does not answer", id="display-not-answering"),
])
def test_without_a_display_qt_raises_instead_of_ending_the_process(tmp_path, display, problem):
    env = x_env(display, {"QT_QPA_PLATFORM": None})
    message = f"Qt cannot start its xcb platform: {problem}. {HEADLESS}"
    no_application = "an EngineWidget needs a QApplication first: make it with tessor.qt.application()"
    assert program_report("qt_without_display", env=env, cwd=tmp_path) == [message, message, no_application]
    # The README's block, as printed, ends with the exception rather than an abort.
    result = run_program("doc_snippet", "docs/interactive.md", "qt", timeout=300, env=env, cwd=tmp_path)
    assert result.returncode == 1
    assert result.stderr.splitlines()[-1] == f"tessor.qt.QtError: {message}"
