"""The notebook view: jupyter_rfb's events orbit, pan and zoom its camera as in
a window, a resize renders at the browser's pixel ratio, a draw is asked for
only when the picture changed, and the example notebook drives a view in a
real Jupyter kernel."""

import base64
import gc
import io
import os

import nbclient
import nbformat
import numpy as np
import pytest
from PIL import Image

from helpers import ROOT, components
from demo_checks import expected_orbit, expected_zoom, mismatches
from demo_picture import assert_shows_demo_scene
import tessor.demo_scene as demo
from render_helpers import camera_state
from tessor.demo_scene import DemoScene
from tessor.notebook import EngineView, translate
from tessor.events import KeyEvent, PointerEvent, ResizeEvent, WheelEvent

NOTEBOOK = os.path.join(ROOT, "examples", "notebook_view.ipynb")
START = {"pos": list(demo.CAMERA_POSITION), "look_at": list(demo.CAMERA_LOOK_AT), "up": list(demo.CAMERA_UP)}


class CountingView(EngineView):
    """Counts the draws it asks jupyter_rfb for."""

    def request_draw(self):
        self.draws_asked = getattr(self, "draws_asked", 0) + 1
        super().request_draw()


@pytest.fixture
def view(gl_context):
    made = CountingView(DemoScene, 320, 240)
    made.draws_asked = 0
    yield made
    made.close()
    gc.collect()
    gl_context.make_current()


def pointer(view, kind, x, y, button=1):
    held = (button,) if kind in ("down", "move") and button else ()
    view.handle_event({"type": "pointer_" + kind, "x": x, "y": y, "button": button, "buttons": held,
                       "modifiers": (), "timestamp": 0})


def left_drag(view):
    pointer(view, "down", 100, 100)
    for x in range(110, 410, 10):
        pointer(view, "move", x, 100)
    pointer(view, "up", 400, 100)


def wheel(view, dy):
    view.handle_event({"type": "wheel", "x": 50, "y": 50, "dx": 0, "dy": dy, "buttons": (), "modifiers": ()})


def test_frame_is_the_demo_scene_and_follows_a_drag_and_the_wheel(view):
    first = view.get_frame()
    assert first.shape == (240, 320, 4) and first.dtype == np.uint8
    assert mismatches(first[..., :3], demo.CAMERA_POSITION, demo.CAMERA_LOOK_AT, demo.CAMERA_UP) == []

    left_drag(view)
    dragged = view.get_frame()
    position, look_at = expected_orbit(START)
    state = camera_state(view.camera)
    np.testing.assert_allclose(state["pos"], position, atol=2e-4)
    np.testing.assert_allclose(state["look_at"], look_at, atol=2e-4)
    assert (dragged != first).any(axis=-1).sum() > 500
    assert mismatches(dragged[..., :3], state["pos"], state["look_at"], state["up"]) == []

    for dy in (-300, -50, -50):  # 3 notches towards the scene, then two halves of one
        wheel(view, dy)
    np.testing.assert_allclose(camera_state(view.camera)["pos"], expected_zoom(state)[0], atol=2e-4)
    assert (view.get_frame() != dragged).any(axis=-1).sum() > 500


def test_resize_renders_at_the_pixel_ratio(view):
    view.handle_event({"type": "resize", "width": 200, "height": 150, "ratio": 1.5, "pwidth": 300,
                       "pheight": 225, "timestamp": 0})
    picture = view.get_frame()
    assert picture.shape == (225, 300, 4) and view.size == (300, 225)
    assert (view.camera.width(), view.camera.height()) == (300, 225)
    assert_shows_demo_scene(picture[..., :3].astype(int), 300, 225)


def test_a_draw_is_asked_for_only_when_the_picture_changed(view):
    unchanged = [
        {"type": "pointer_move", "x": 10, "y": 10, "button": 0, "buttons": (), "modifiers": ()},  # nothing held
        {"type": "pointer_enter", "x": 10, "y": 10, "button": 0, "buttons": (), "modifiers": ()},
        {"type": "wheel", "x": 10, "y": 10, "dx": 0, "dy": -40, "buttons": (), "modifiers": ()},  # part of a notch
        {"type": "key_down", "key": "a", "modifiers": ()},
        {"type": "pointer_down", "x": 10, "y": 10, "button": 3, "buttons": (3,), "modifiers": ()},  # middle
    ]
    before = camera_state(view.camera)
    for event in unchanged:
        view.handle_event(event)
    assert view.draws_asked == 0 and camera_state(view.camera) == before
    wheel(view, -60)  # with the 40 before, a whole notch
    assert view.draws_asked == 1
    left_drag(view)  # down, 30 moves, up
    assert view.draws_asked == 1 + 32


@pytest.mark.parametrize("event, expected", [
    ({"type": "pointer_down", "x": 3, "y": 4.5, "button": 2, "buttons": (2,)}, PointerEvent("down", 3.0, 4.5, "right")),
    ({"event_type": "pointer_up", "x": 3, "y": 4, "button": 1, "buttons": ()}, PointerEvent("up", 3.0, 4.0, "left")),
    ({"type": "pointer_move", "x": 3, "y": 4, "button": 1, "buttons": (1,)}, PointerEvent("move", 3.0, 4.0)),
    ({"type": "wheel", "x": 0, "y": 0, "dx": 0, "dy": 250}, WheelEvent(-2.5)),
    ({"type": "resize", "width": 300, "height": 200, "ratio": 2}, ResizeEvent(300.0, 200.0, 2.0)),
    ({"event_type": "resize", "width": 300, "height": 200, "pixel_ratio": 1.25}, ResizeEvent(300.0, 200.0, 1.25)),
    ({"type": "key_up", "key": "Escape", "modifiers": ()}, KeyEvent("up", "Escape")),
    ({"type": "double_click", "x": 0, "y": 0, "button": 1}, None),
])
def test_jupyter_rfb_events_in_the_package_vocabulary(event, expected):
    assert translate(event) == expected


def test_setup_content_and_the_scene_camera(gl_context):
    try:
        with_camera = EngineView(lambda engine: DemoScene(engine).camera, 64, 48)
        assert with_camera.content is with_camera.camera
        with_camera.close()
        plain = EngineView(width=64, height=48)
        assert plain.content is None and plain.scene is plain.renderer.scene
        assert plain.get_frame().shape == (48, 64, 4)
        plain.close()
        plain.close()  # twice does nothing
    finally:
        gc.collect()
        gl_context.make_current()


@pytest.mark.parametrize("arguments, error, message", [
    pytest.param({"setup": 5}, TypeError, "setup must be callable, not int", id="setup"),
    pytest.param({"width": 0}, ValueError, "width must be positive, not 0", id="width"),
    pytest.param({"height": 2.5}, TypeError, "height must be an int, not float", id="height"),
    pytest.param({"samples": -1}, ValueError, "samples must be 0 or more, not -1", id="samples"),
    pytest.param({"setup": lambda engine: "scene"}, TypeError, "setup() must return a tspy.Camera, an object with a "
                 "tspy.Camera as its 'camera' attribute, or None, not str", id="setup-returns"),
])
def test_bad_view_arguments_are_refused(gl_context, arguments, error, message):
    try:
        with pytest.raises(error) as caught:
            EngineView(**arguments)
        assert str(caught.value) == message
    finally:
        gl_context.make_current()


def outputs(cell, kind):
    return [output["data"][kind] for output in cell.outputs if kind in output.get("data", {})]


def test_example_notebook_orbits_the_view_in_a_kernel(tmp_path, monkeypatch, view):
    monkeypatch.setenv("PYTHONPATH", ROOT + os.pathsep + os.environ.get("PYTHONPATH", ""))
    notebook = nbformat.read(NOTEBOOK, as_version=4)
    assert all(not cell.get("outputs") for cell in notebook.cells if cell.cell_type == "code")  # kept without outputs
    nbclient.NotebookClient(notebook, timeout=300, kernel_name="python3",
                            resources={"metadata": {"path": str(tmp_path)}}).execute()
    code = [cell for cell in notebook.cells if cell.cell_type == "code"]
    assert outputs(code[0], "application/vnd.jupyter.widget-view+json")  # the widget itself
    # The notebook's drag and three notches, given to a view here (whose
    # drags and notches the tests above hold to the controller's formulas).
    left_drag(view)
    wheel(view, -300)
    shown = [float(v) for v in outputs(code[1], "text/plain")[0].strip("[]").split(",")]
    np.testing.assert_allclose(shown, components(view.camera.pos()), atol=1e-4)
    assert not np.allclose(shown, START["pos"], atol=0.1)
    [png] = outputs(code[2], "image/png")
    picture = np.asarray(Image.open(io.BytesIO(base64.b64decode(png))))
    assert picture.shape == (360, 480, 4)
    assert_shows_demo_scene(picture[..., :3].astype(int), 480, 360)
    assert mismatches(picture[..., :3], *(START[k] for k in ("pos", "look_at", "up"))) != []  # moved
    assert outputs(code[3], "text/plain") == ["(480, 640, 4)"]
    assert all(output.get("output_type") != "error" for cell in code for output in cell.outputs)
    assert os.listdir(tmp_path) == []


def test_after_a_cell_only_a_changed_picture_is_sent(view):
    import tspy
    from tessor.notebook import _redraw_views  # what IPython calls after each cell

    first = view.get_frame()
    _redraw_views()
    assert view.draws_asked == 1 and view.get_frame() is None  # the cell changed nothing
    view.content.tint = tspy.Vec3(0.2, 0.8, 0.3)
    _redraw_views()
    changed = view.get_frame()
    assert changed is not None and (changed != first).any(axis=-1).sum() > 100
    assert view.get_frame() is not None  # a draw that no cell asked for always sends


def demo_picture(camera, width, height, samples):
    """The demo seen from `camera`'s place, rendered by an Offscreen of its own."""
    import tessor

    with tessor.Offscreen(width, height, samples=samples) as renderer:
        demo_scene = DemoScene(renderer.engine, renderer.frame, renderer.scene)
        for name in ("pos", "look_at", "up"):
            getattr(demo_scene.camera, name)(getattr(camera, name)())
        picture = renderer.render()
        del demo_scene
    return picture


def test_a_drag_draws_drafts_and_the_still_picture_after_it_is_full_quality(gl_context):
    from tessor.events import QUIET_SECONDS

    now = [100.0]
    view = EngineView(DemoScene, 160, 120)
    view.renderer.host.interaction.clock = lambda: now[0]
    try:
        pointer(view, "down", 50, 50)
        pointer(view, "move", 70, 55)
        draft = view.get_frame()
        now[0] += QUIET_SECONDS * 0.9  # still within the quiet time
        assert np.array_equal(view.get_frame(), draft)
        now[0] += QUIET_SECONDS * 0.1
        still = view.get_frame()
        pointer(view, "up", 70, 55)
        plain, full = (demo_picture(view.camera, 160, 120, samples) for samples in (0, 4))
    finally:
        view.close()
        gc.collect()
        gl_context.make_current()
    assert np.array_equal(draft, plain)
    assert np.array_equal(still, full)
    assert (draft != still).any(axis=-1).sum() > 100  # the edges, smoothed only in the still picture
