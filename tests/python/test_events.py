"""One event vocabulary and one camera control for every view: events fed to
the control move the camera as the controller's formulas say, and the same
gestures through the glfw window, the Qt widget and the notebook view leave
the same camera."""

import numpy as np
import pytest
import tspy

from helpers import program_report, x_env
from demo_checks import expected_orbit, expected_pan, expected_zoom
import tessor.demo_scene as demo
from render_helpers import camera_state
from tessor.events import CameraControl, KeyEvent, PointerEvent, ResizeEvent, WheelEvent

START = {"pos": list(demo.CAMERA_POSITION), "look_at": list(demo.CAMERA_LOOK_AT), "up": list(demo.CAMERA_UP)}
LEFT_DRAG = ([PointerEvent("down", 100, 100, "left")] + [PointerEvent("move", x, 100) for x in range(110, 410, 10)]
             + [PointerEvent("up", 400, 100, "left")])
RIGHT_DRAG = ([PointerEvent("down", 100, 100, "right")] + [PointerEvent("move", x, 100) for x in range(101, 401)]
              + [PointerEvent("up", 400, 100, "right")])


def demo_camera():
    return tspy.Camera(tspy.Vec3(*demo.CAMERA_POSITION), tspy.Vec3(*demo.CAMERA_LOOK_AT), tspy.Vec3(*demo.CAMERA_UP))


@pytest.mark.parametrize("events, expected", [
    pytest.param(LEFT_DRAG + [PointerEvent("move", 10, 10)], expected_orbit, id="left-drag-orbits"),
    pytest.param(RIGHT_DRAG, expected_pan, id="right-drag-pans"),
    # 30 notches, then two halves that add up to one more.
    pytest.param([WheelEvent(30), WheelEvent(0.5), WheelEvent(0.5)], expected_zoom, id="wheel-zooms"),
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
