"""The window helper and the windowed example on a real X server (Xvfb): the
demo scene is drawn, window resizes reach the engine, the mouse callbacks
orbit, pan and zoom, and the per-frame function runs before each frame."""

import numpy as np
import pytest

from helpers import ROOT, program_report, run_example, run_program, x_env
from demo_checks import expected_orbit, expected_pan, expected_zoom
from demo_picture import assert_like_headless, headless_demo, load_rgb


def run_driver(display, name):
    return program_report("window_driver", name, timeout=300, env=x_env(display), cwd=ROOT)


def test_example_draws_the_demo_scene_for_some_frames(display, tmp_path):
    shot = tmp_path / "window.png"
    result = run_example("window_glfw", "--size", "320x240", "--frames", "5", "--screenshot", shot,
                         env=x_env(display), cwd=ROOT)
    assert result.returncode == 0, result.stderr
    assert result.stdout.splitlines() == ["5 frames", str(shot)]
    image = load_rgb(shot)
    assert image.shape == (240, 320, 3)
    assert_like_headless(image, tmp_path, share=0.96)


def test_window_resize_reaches_the_engine(display):
    assert run_driver(display, "resize") == {"viewport": [0, 0, 200, 150], "camera size": [200, 150],
                                             "window size": [200, 150], "picture": [150, 200, 4],
                                             "mismatches": []}


def test_per_frame_function_runs_before_each_frame_and_can_end_the_loop(display):
    assert run_driver(display, "loop") == {"drawn": 4, "seen": [0, 1, 2, 3, 4], "samples": [0, 4]}


def test_default_window_is_multisampled(display):
    report = run_driver(display, "multisampling")
    # Smoothing changes the edges of the shapes, and only those.
    assert report["differing pixels"] > 300
    assert report["share"] < 0.1


def test_a_drag_draws_drafts_and_the_still_picture_after_it_is_full_quality(display):
    report = run_driver(display, "quality")
    assert report["draft's largest difference from the picture without multisampling"] <= 2
    assert report["still's largest difference from the full-quality picture"] == 0
    assert report["pixels the still picture smooths"] > 300


def test_no_display_is_a_clear_error(tmp_path):
    result = run_program("window_without_display", env=x_env(None), cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    message = ("glfw could not be initialised: X11: The DISPLAY environment variable is missing. There is no "
               "display: set DISPLAY (a virtual one from Xvfb will do), or render without a window through "
               "tessor.HeadlessContext.")
    assert result.stdout.splitlines() == [message, message]


@pytest.mark.parametrize("action, expected", [("orbit", expected_orbit), ("pan", expected_pan),
                                              ("zoom", expected_zoom)])
def test_mouse_input_moves_the_camera_and_the_picture_follows(display, action, expected):
    report = run_driver(display, action)
    assert report["registered"]
    position, look_at = expected(report["before"])
    np.testing.assert_allclose(report["after"]["pos"], position, atol=2e-4)
    np.testing.assert_allclose(report["after"]["look_at"], look_at, atol=2e-4)
    assert report["changed pixels"] > 500
    assert report["mismatches"] == []


def test_readme_window_snippet_runs_and_saves_its_last_frame(display, tmp_path):
    result = run_program("doc_snippet", "docs/interactive.md", "window", timeout=300, env=x_env(display), cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    image = load_rgb(tmp_path / "window.png")
    assert image.shape == (480, 640, 3)
    reference = headless_demo(640, 480, tmp_path / "headless.png")
    assert (np.abs(image - reference) <= 2).all(axis=-1).mean() > 0.95
    # The flag shows the tint of the last frame (frame 59), not the demo's own.
    flag = (np.abs(image - np.round(np.array([1.0, 1.0 - 59 / 60, 59 / 60]) * 255)) <= 1).all(axis=-1)
    assert flag.sum() > 100


@pytest.mark.parametrize("arguments, error, message", [
    pytest.param({"width": "640"}, TypeError, "width must be an int, not str", id="width-text"),
    pytest.param({"height": 0}, ValueError, "height must be at least 1, not 0", id="height-zero"),
    pytest.param({"samples": -1}, ValueError, "samples must be at least 0, not -1", id="samples-negative"),
    pytest.param({"samples": True}, TypeError, "samples must be an int, not bool", id="samples-bool"),
    pytest.param({"title": None}, TypeError, "title must be a str, not NoneType", id="title"),
])
def test_bad_window_arguments_are_refused_before_any_window(arguments, error, message):
    from tessor.window import Window

    with pytest.raises(error) as caught:
        Window(**arguments)
    assert str(caught.value) == message
