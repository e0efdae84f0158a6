"""Batch renders on worker processes: the same pixels as rendering the views
one by one here, on the default pool and on a Dask cluster; a failing item is
named with its reason while the others still arrive."""

import concurrent.futures
import gc
import json
import os

import numpy as np
import pytest
import tspy
from PIL import Image

import batch_items
from helpers import program_report, run_example, run_program
import tessor.demo_scene as demo
from tessor import Offscreen
from tessor.batch import BatchError, RenderError, View, render_views
from tessor.demo_scene import DemoScene

SIZE = (96, 72)
# Around the demo scene's look-at point; the first view is the demo's own camera.
OFFSET = np.subtract(demo.CAMERA_POSITION, demo.CAMERA_LOOK_AT)
RADIUS, HEIGHT = float(np.hypot(OFFSET[0], OFFSET[2])), float(OFFSET[1])
VIEWS = View.turntable(8, radius=RADIUS, height=HEIGHT, look_at=demo.CAMERA_LOOK_AT,
                       start=(float(OFFSET[0]), 0.0, float(OFFSET[2])))


def render_here(views, size=SIZE):
    """The demo scene from each view, one after the other in this process, in
    an Offscreen whose own scene holds the demo and whose camera is set directly."""
    renderer = Offscreen(*size)
    try:
        scene = DemoScene(renderer.engine, renderer.frame, renderer.scene)
        pictures = []
        for view in views:
            scene.camera.pos(tspy.Vec3(*view.position))
            scene.camera.look_at(tspy.Vec3(*view.look_at))
            scene.camera.up(tspy.Vec3(*view.up))
            pictures.append(renderer.render())
        del scene
        gc.collect()
    finally:
        renderer.close()
    return pictures


@pytest.fixture(scope="module")
def one_by_one(gl_context):
    try:
        return render_here(VIEWS)
    finally:
        gl_context.make_current()


def test_turntable_starts_at_the_demo_camera_and_steps_evenly():
    np.testing.assert_allclose(VIEWS[0].position, demo.CAMERA_POSITION, atol=1e-12)
    offsets = np.array([view.position for view in VIEWS]) - demo.CAMERA_LOOK_AT
    np.testing.assert_allclose(offsets[:, 1], HEIGHT)
    np.testing.assert_allclose(np.hypot(offsets[:, 0], offsets[:, 2]), RADIUS)
    angles = np.unwrap(np.arctan2(offsets[:, 0], offsets[:, 2]))
    np.testing.assert_allclose(np.diff(angles), 2 * np.pi / 8)
    assert all(view.look_at == demo.CAMERA_LOOK_AT and view.up == (0.0, 1.0, 0.0) for view in VIEWS)


def render_in_a_child(where, path, views=VIEWS, progress=False):
    """The pictures and the stderr of programs/batch_render.py rendering
    `views`: in a child interpreter, because a Dask client and a progress bar
    leave threads behind that would disturb the object counts of later tests
    in this one."""
    views = json.dumps([[view.position, view.look_at, view.up] for view in views])
    result = run_program("batch_render", where, path, views, "x".join(map(str, SIZE)),
                         "bar" if progress else "no-bar", timeout=300)
    assert result.returncode == 0, result.stderr
    return np.load(path), result.stderr


@pytest.mark.parametrize("where", [pytest.param("pool", id="default-process-pool"),
                                   pytest.param("dask", id="dask-local-cluster")])
def test_views_on_two_workers_match_rendering_one_by_one(tmp_path, one_by_one, where):
    pictures, _ = render_in_a_child(where, tmp_path / "pictures.npy")
    assert len(pictures) == len(VIEWS)
    for index, (picture, expected) in enumerate(zip(pictures, one_by_one)):
        assert picture.shape == (SIZE[1], SIZE[0], 4) and picture.dtype == np.uint8
        assert np.array_equal(picture, expected), f"view {index} differs"
    # The views really differ: a batch of one picture repeated would fail here.
    assert len({picture.tobytes() for picture in pictures}) == len(VIEWS)


SAME_POINT = View((0, 0, 1), (0, 0, 1))
UP_ALONG_SIGHT = View((0, 3, 1), (0, 0, 1), up=(0, -2, 0))


@pytest.mark.parametrize("workers", [pytest.param(1, id="one-worker"), pytest.param(2, id="two-workers")])
def test_failing_items_are_named_and_the_others_arrive(one_by_one, workers):
    items = list(VIEWS)
    items[1], items[2], items[5] = SAME_POINT, batch_items.spoil_then_fail, UP_ALONG_SIGHT
    with pytest.raises(BatchError) as caught:
        render_views(items, DemoScene, size=SIZE, max_workers=workers, progress=False)
    assert str(caught.value) == (
        "3 of 8 views failed:\n"
        "  item 1 (View(position=(0.0, 0.0, 1.0), look_at=(0.0, 0.0, 1.0), up=(0.0, 1.0, 0.0))) failed: "
        "ValueError: a view's position and look_at point must differ\n"
        "  item 2 (batch_items.spoil_then_fail) failed: ValueError: this item cannot be drawn\n"
        "  item 5 (View(position=(0.0, 3.0, 1.0), look_at=(0.0, 0.0, 1.0), up=(0.0, -2.0, 0.0))) failed: "
        "ValueError: a view's up vector must not be zero or along its line of sight")
    results = caught.value.results
    assert [error.index for error in caught.value.errors] == [1, 2, 5]
    assert "spoil_then_fail" in results[2].details  # the worker's traceback
    for index in (0, 3, 4, 6, 7):  # rendered as if the failures had not happened
        assert np.array_equal(results[index], one_by_one[index]), f"view {index} differs"


def test_an_item_that_kills_its_worker_process_fails_alone(one_by_one):
    items = list(VIEWS)
    items[3] = batch_items.die
    results = render_views(items, DemoScene, size=SIZE, max_workers=2, progress=False, return_exceptions=True)
    assert [str(result) for result in results if isinstance(result, RenderError)] == [
        "item 3 (batch_items.die) failed: its worker process died"]
    for index in (0, 1, 2, 4, 5, 6, 7):
        assert np.array_equal(results[index], one_by_one[index]), f"view {index} differs"


@pytest.mark.parametrize("setup, reason", [
    pytest.param(batch_items.failing_setup, "RuntimeError: no scene today", id="setup-raises"),
    pytest.param(batch_items.not_a_scene, "TypeError: a View needs setup() to return a tspy.Camera or an object "
                 "with a tspy.Camera as its 'camera' attribute, not str", id="setup-returns-no-camera"),
])
def test_a_failing_setup_fails_every_item_with_its_reason(setup, reason):
    results = render_views(VIEWS[:3], setup, size=SIZE, max_workers=1, progress=False, return_exceptions=True)
    assert all(isinstance(result, RenderError) for result in results)
    # A long view is named by the first 117 characters of its repr.
    names = [repr(view) if len(repr(view)) <= 120 else repr(view)[:117] + "..." for view in VIEWS[:3]]
    assert [str(result) for result in results] == [f"item {i} ({names[i]}) failed: {reason}" for i in range(3)]


@pytest.mark.parametrize("progress, shown", [pytest.param(True, True, id="bar"),
                                              pytest.param(False, False, id="no-bar")])
def test_progress_bar_counts_the_views(tmp_path, progress, shown):
    _, errors = render_in_a_child("pool", tmp_path / "pictures.npy", VIEWS[:2], progress=progress)
    assert ("rendering: 100%" in errors and "2/2" in errors) == shown
    if not shown:
        assert errors == ""


class RefusingExecutor(concurrent.futures.Executor):
    def submit(self, *args, **kwargs):
        raise AssertionError("nothing may be submitted after a bad argument")


@pytest.mark.parametrize("kwargs, error, message", [
    pytest.param({"items": 5}, TypeError, "items must be a sequence of View or callables, not int", id="items"),
    pytest.param({"items": [VIEWS[0], 3]}, TypeError, "item 1 must be a View or a callable, not int", id="item"),
    pytest.param({"setup": None}, TypeError, "setup must be callable, not NoneType", id="setup"),
    pytest.param({"size": (96,)}, TypeError, "size must be (width, height), not (96,)", id="size-length"),
    pytest.param({"size": (96, 0)}, ValueError, "size: height must be at least 1, not 0", id="size-zero"),
    pytest.param({"size": (96.0, 72)}, TypeError, "size: width must be an int, not float", id="size-float"),
    pytest.param({"samples": -1}, ValueError, "samples must be 0 or more, not -1", id="samples-negative"),
    pytest.param({"samples": 4.0}, TypeError, "samples must be an int, not float", id="samples-float"),
    pytest.param({"max_workers": 2}, ValueError, "max_workers sizes the default process pool: give it without an "
                 "executor", id="max-workers-with-executor"),
    pytest.param({"executor": "pool"}, TypeError, "executor must be a concurrent.futures.Executor, not str",
                 id="executor"),
])
def test_bad_arguments_are_refused_before_any_work(kwargs, error, message):
    arguments = {"items": VIEWS[:2], "setup": DemoScene, "executor": RefusingExecutor(), **kwargs}
    with pytest.raises(error) as caught:
        render_views(arguments.pop("items"), arguments.pop("setup"), **arguments)
    assert str(caught.value) == message


@pytest.mark.parametrize("arguments, error, message", [
    pytest.param(((0, 0),), TypeError, "position must be three numbers, not 2", id="two-numbers"),
    pytest.param(((0, 0, "x"),), TypeError, "position must be three numbers, not (0, 0, 'x')", id="text"),
    pytest.param(((0, 0, 0), None), TypeError, "look_at must be three numbers, not None", id="none"),
])
def test_a_view_is_three_points_of_three_numbers(arguments, error, message):
    with pytest.raises(error) as caught:
        View(*arguments)
    assert str(caught.value) == message


@pytest.mark.parametrize("view, message", [
    pytest.param(SAME_POINT, "a view's position and look_at point must differ", id="same-point"),
    pytest.param(UP_ALONG_SIGHT, "a view's up vector must not be zero or along its line of sight", id="up-along"),
    pytest.param(View((0, 1, 0), up=(0, 0, 0)), "a view's up vector must not be zero or along its line of sight",
                 id="up-zero"),
    pytest.param(View((0, float("nan"), 0)), "a view needs finite numbers", id="nan"),
])
def test_a_view_that_makes_no_camera_is_refused_where_it_is_applied(view, message):
    camera = tspy.Camera(tspy.Vec3(0, 0, -1), tspy.Vec3(0, 0, 0), tspy.Vec3(0, 1, 0))
    with pytest.raises(ValueError) as caught:
        view.apply(camera)
    assert str(caught.value) == message
    assert (camera.pos().z, camera.look_at().z) == (-1.0, 0.0)  # unchanged


def run_batch_snippet(label, directory):
    """What the block labelled `label` of docs/video_batch.md prints, run from `directory`."""
    result = run_program("doc_snippet", "docs/video_batch.md", label, timeout=600, cwd=directory)
    assert result.returncode == 0, result.stderr
    return result.stdout


def test_readme_batch_snippet_writes_a_turntable_that_starts_at_the_demo_camera(gl_context, tmp_path):
    run_batch_snippet("batch", tmp_path)
    names = sorted(os.listdir(tmp_path))
    assert names == [f"turntable_{number:02d}.png" for number in range(36)]
    pictures = [np.asarray(Image.open(tmp_path / name)) for name in names]
    assert len({picture.tobytes() for picture in pictures}) == 36
    try:
        reference = render_here(VIEWS[:1], size=(320, 240))[0]
    finally:
        gl_context.make_current()
    assert np.array_equal(pictures[0], reference)


def test_readme_dask_snippet_renders_on_a_cluster(tmp_path):
    assert run_batch_snippet("batch-dask", tmp_path).splitlines()[-1] == "8 (240, 320, 4)"


def test_turntable_example_writes_one_file_per_view(tmp_path):
    result = run_example("turntable", tmp_path / "out", "--views", "6", "--size", "96x72", "--workers", "2")
    assert result.returncode == 0, result.stderr
    assert result.stdout.splitlines() == [f"6 views in {tmp_path / 'out'}"]
    pictures = [np.asarray(Image.open(tmp_path / "out" / f"view_{number:03d}.png")) for number in range(6)]
    expected = render_views(View.turntable(6, radius=RADIUS, height=HEIGHT, look_at=demo.CAMERA_LOOK_AT,
                                           start=(float(OFFSET[0]), 0.0, float(OFFSET[2]))), DemoScene, size=SIZE,
                            max_workers=1, progress=False)
    for picture, wanted in zip(pictures, expected):
        assert np.array_equal(picture, wanted)


def test_progress_bar_counts_the_failures_as_they_come_back():
    # Views 1 and 3 fail; on one worker the results come back in order.
    assert program_report("batch_progress", timeout=300) == [[1, ""], [2, "1 failed"], [3, "1 failed"],
                                                             [4, "2 failed"]]
