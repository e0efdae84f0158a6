"""One event vocabulary and one camera control for every view: events fed to
the control move the camera as the controller's formulas say, and the same
gestures through the glfw window, the Qt widget and the notebook view leave
the same camera."""

import numpy as np
import pytest
import tspy

import tessor
import tessor.lens
from helpers import components, program_report, x_env
from demo_checks import expected_orbit, expected_pan, expected_zoom
import tessor.demo_scene as demo
from render_helpers import V, camera_state
from tessor.events import CameraControl, KeyEvent, PointerEvent, ResizeEvent, WheelEvent

START = {"pos": list(demo.CAMERA_POSITION), "look_at": list(demo.CAMERA_LOOK_AT), "up": list(demo.CAMERA_UP),
         "height": 240}
LEFT_DRAG = ([PointerEvent("down", 100, 100, "left")] + [PointerEvent("move", x, 100) for x in range(110, 410, 10)]
             + [PointerEvent("up", 400, 100, "left")])
RIGHT_DRAG = ([PointerEvent("down", 100, 100, "right")] + [PointerEvent("move", x, 100) for x in range(99, 39, -1)]
              + [PointerEvent("up", 40, 100, "right")])


def demo_camera():
    camera = tspy.Camera(tspy.Vec3(*demo.CAMERA_POSITION), tspy.Vec3(*demo.CAMERA_LOOK_AT),
                         tspy.Vec3(*demo.CAMERA_UP))
    camera.width(320)
    camera.height(START["height"])
    return camera


@pytest.mark.parametrize("events, expected", [
    pytest.param(LEFT_DRAG + [PointerEvent("move", 10, 10)], expected_orbit, id="left-drag-orbits"),
    pytest.param(RIGHT_DRAG, expected_pan, id="right-drag-pans"),
    # 3 notches, then two halves that add up to one more.
    pytest.param([WheelEvent(3), WheelEvent(0.5), WheelEvent(0.5)], expected_zoom, id="wheel-zooms"),
])
def test_events_move_the_camera_as_the_controller_does(events, expected):
    control = CameraControl()
    camera = demo_camera()
    control.control(camera)
    for event in events:
        control.handle(event)
    position, look_at = expected(START)
    after = camera_state(camera)
    np.testing.assert_allclose(after["pos"], position, atol=2e-4)
    np.testing.assert_allclose(after["look_at"], look_at, atol=2e-4)


def test_control_says_when_the_picture_may_have_changed():
    sizes = []
    control = CameraControl(on_resize=lambda width, height: sizes.append((width, height)))
    camera = demo_camera()
    assert control.handle(PointerEvent("down", 5, 5, "left")) is False  # no camera yet
    control.control(camera)
    answers = [control.handle(event) for event in [
        PointerEvent("move", 20, 20),              # nothing held
        PointerEvent("down", 20, 20, "middle"),    # a button the camera does not follow
        PointerEvent("down", 20, 20, "left"), PointerEvent("move", 30, 20), PointerEvent("up", 30, 20, "left"),
        PointerEvent("move", 40, 20),
        WheelEvent(0.4), WheelEvent(0.4), WheelEvent(0.4),   # a notch is whole on the third
        WheelEvent(-1.2),
        KeyEvent("down", "a"),
        ResizeEvent(320, 240.5, 2.0),
    ]]
    assert answers == [False, False, True, True, True, False, False, False, True, True, False, True]
    assert sizes == [(640, 481)]
    assert control.controller is not None and control.camera is camera
    control.release()
    assert control.handle(WheelEvent(5)) is False and control.controller is None


@pytest.mark.parametrize("call, error, message", [
    pytest.param(lambda c: c.handle("wheel"), TypeError, "handle() takes a tessor.events event, not str", id="event"),
    pytest.param(lambda c: c.handle(PointerEvent("click", 1, 1, "left")), ValueError,
                 "a pointer event is 'down', 'up' or 'move', not 'click'", id="kind"),
    pytest.param(lambda c: c.control(None), TypeError, "control() takes a tspy.Camera, not NoneType", id="camera"),
])
def test_bad_events_are_refused(call, error, message):
    control = CameraControl()
    control.control(demo_camera())
    with pytest.raises(error) as caught:
        call(control)
    assert str(caught.value) == message


def test_same_gestures_leave_the_same_camera_in_the_window_the_widget_and_the_notebook(display):
    report = program_report("same_gestures", timeout=300, env=x_env(display, {"QT_QPA_PLATFORM": "xcb"}))
    orbit, _, _ = report["window"]
    position, look_at = expected_orbit(START)
    np.testing.assert_allclose(orbit["pos"], position, atol=2e-4)
    np.testing.assert_allclose(orbit["look_at"], look_at, atol=2e-4)
    for view in ("qt", "notebook"):
        for gesture, (theirs, window) in enumerate(zip(report[view], report["window"])):
            for name in ("pos", "look_at", "up"):
                np.testing.assert_allclose(theirs[name], window[name], atol=1e-6, err_msg=f"{view} {gesture} {name}")
    # Each gesture moved the camera.
    states = [START] + report["window"]
    assert all(not np.allclose(a["pos"], b["pos"]) for a, b in zip(states, states[1:]))


# ---------------------------------------------------------------- moves after framing


def knot(scale=1.0, offset=(0.0, 0.0, 0.0)):
    """The project's 36k-vertex torus knot in the default program, placed by its model matrix."""
    from tessor.demo_mesh import knot_arrays

    arrays = knot_arrays()
    buffer = tspy.Buffer(arrays["positions"], tspy.Vec3(1, 1, 1))
    buffer.add_index_buffer(arrays["faces"].reshape(-1))
    obj = tspy.Object(buffer)
    obj.set_drawing_style(tspy.Object.DrawingStyle.DS_triangles)
    model = np.diag([scale, scale, scale, 1.0]).astype(np.float32)
    model[:3, 3] = offset
    obj.set_model_matrix(model)
    return obj, arrays["positions"].astype(np.float64) * scale + offset


def clipped(camera, points):
    """How many points lie outside the camera's near and far planes."""
    matrix = np.asarray(camera.model_view_projection_matrix(), dtype=np.float64)
    clip = np.c_[points, np.ones(len(points))] @ matrix.T
    return int((np.abs(clip[:, 2]) > clip[:, 3]).sum())


def orbit_drag(angle, length=240):
    """A left drag of `length` logical pixels from the middle, towards `angle` degrees."""
    x, y = np.cos(np.radians(angle)), np.sin(np.radians(angle))
    return ([PointerEvent("down", 320, 240, "left")]
            + [PointerEvent("move", 320 + x * length * i / 8, 240 + y * length * i / 8) for i in range(1, 9)]
            + [PointerEvent("up", 320 + x * length, 240 + y * length, "left")])


def test_orbits_and_notches_after_frame_never_clip_a_real_scan(gl):
    obj, points = knot(offset=(3.0, -1.0, 20.0))
    assert len(points) >= 35_000
    camera = tspy.Camera(V(0, 2, -4), V(1, 0, 10), V(0, 1, 0))
    control = CameraControl()
    control.control(camera)
    control.handle(ResizeEvent(640, 480))
    tessor.frame(camera, [obj])
    centre, radius = tessor.lens.bounding_sphere(camera)
    assert clipped(camera, points) == 0
    events = [event for angle in range(0, 360, 30) for event in orbit_drag(angle)] + [WheelEvent(1)] * 3
    for event in events:
        control.handle(event)
        assert clipped(camera, points) == 0, event
        # near and far stay tight around the sphere
        near, far = tessor.lens.depth_range(camera)
        distance = np.linalg.norm(np.subtract(components(camera.pos()), centre))
        assert distance - 1.05 * radius <= near and far <= distance + 1.05 * radius
    assert np.linalg.norm(np.subtract(components(camera.pos()), centre)) > radius


def lit_span(pixels):
    columns = np.nonzero(pixels[:, :, :3].max(axis=(0, 2)))[0]
    rows = np.nonzero(pixels[:, :, :3].max(axis=(1, 2)))[0]
    return max(columns[-1] - columns[0], rows[-1] - rows[0]) + 1


@pytest.mark.parametrize("scale", [1.0, 1000.0])
def test_two_notches_grow_the_picture_alike_whatever_the_model_size(gl_context, scale):
    growth = {}
    try:
        with tessor.Offscreen(200, 150, samples=0) as renderer:
            obj, _ = knot(scale, (0.0, 0.0, 5.0 * scale))
            renderer.scene.add_object(obj)
            control = CameraControl()
            control.control(renderer.camera)
            tessor.frame(renderer.camera, [obj])
            before = lit_span(renderer.render())
            control.handle(WheelEvent(2))
            growth[scale] = lit_span(renderer.render()) / before
    finally:
        gl_context.make_current()
    # Two notches take 0.19 of the distance: the knot, framed to 0.9 of the
    # picture, grows by about 1 / 0.81.
    assert 1.15 < growth[scale] < 1.3
