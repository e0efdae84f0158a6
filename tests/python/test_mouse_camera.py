"""UserMouseCamera: its Python surface, and how forwarded mouse events move the
camera it steers. (Its button flags and last cursor position are not visible
from Python; the C++ unit tests check those.)"""

import math

import pytest

from helpers import components, run_program
from signatures import overloads, registered_names
from tspy import Camera, UserMouseCamera, Vec3

SURFACE = [
    ("__init__", [(("arg0",), "")]),
    ("process_cursore_movement", [(("x_pos", "y_pos"), "Process cursore movement. Need to be placed in function, "
                                   "that track cursore movement. Function get current cursore position")]),
    ("process_keyboard", [(("key_buffer",), "Process presseg keys")]),
    ("process_wheel", [(("scrolls_count",), "Process mouse wheel scrolls")]),
    ("process_mouse_press", [(("x_pos", "y_pos", "is_left_button", "is_pressed"), "Detect mouse press")]),
]
VECTORS = ["pos", "look_at", "dir", "right", "up"]
DEFAULT = {"pos": (0, 0, -1), "look_at": (0, 0, 1), "dir": (0, 0, 1), "right": (-1, 0, 0), "up": (0, 1, 0)}
LEFT, RIGHT = True, False
DOWN, UP = True, False


def vectors(camera):
    return {name: components(getattr(camera, name)()) for name in VECTORS}


def test_registration_order():
    assert registered_names(UserMouseCamera) == [name for name, _ in SURFACE]


@pytest.mark.parametrize("name, expected", SURFACE, ids=[row[0] for row in SURFACE])
def test_argument_names_and_docstrings(name, expected):
    assert overloads(getattr(UserMouseCamera, name)) == expected


@pytest.mark.parametrize("args, kwargs", [((None,), {}), ((), {"arg0": Camera()}), ((), {"camera": Camera()}),
                                          ((Vec3(0, 0, 0),), {}), ((), {})])
def test_constructor_takes_one_positional_camera(args, kwargs):
    with pytest.raises(TypeError):
        UserMouseCamera(*args, **kwargs)


# Angles of 10 px at 0.001 rad per pixel.
S, C = math.sin(0.01), math.cos(0.01)


def default_camera():
    return Camera()


def long_direction_camera():
    # direction (0, 0, 2), so right = (-2, 0, 0) and look-at = (0, 0, 2)
    return Camera(Vec3(0, 0, -1), Vec3(0, 0, 2))


def right_cancelling_up_camera():
    camera = Camera()
    camera.right(Vec3(0, -1, 0))
    return camera


ORBIT_X = {"pos": (-2 * S, 0, 1 - 2 * C), "dir": (S, 0, C), "right": (-C, 0, S)}
PAN_LEFT = {"pos": (-0.001, 0, -1), "look_at": (-0.001, 0, 1)}

# (name, camera, events, expected vectors that differ from the camera's initial ones)
CASES = [
    ("left_drag_10px_turns_about_up", default_camera,
     [("press", 100, 100, LEFT, DOWN), ("move", 110, 100)], ORBIT_X),
    ("left_drag_down_turns_about_right", default_camera,
     [("press", 100, 100, LEFT, DOWN), ("move", 100, 110)],
     {"pos": (0, -2 * S, 1 - 2 * C), "dir": (0, S, C), "up": (0, C, -S)}),
    ("right_drag_100px", default_camera, [("press", 100, 100, RIGHT, DOWN), ("move", 200, 100)], PAN_LEFT),
    ("right_drag_1px", default_camera, [("press", 100, 100, RIGHT, DOWN), ("move", 101, 100)], PAN_LEFT),
    ("right_drag_with_long_right", long_direction_camera,
     [("press", 100, 100, RIGHT, DOWN), ("move", 200, 100)], {"pos": (-0.001, 0, -1), "look_at": (-0.001, 0, 2)}),
    ("right_drag_down_pans_along_up", default_camera,
     [("press", 100, 100, RIGHT, DOWN), ("move", 100, 150)], {"pos": (0, 0.001, -1), "look_at": (0, 0.001, 1)}),
    ("both_buttons_orbit_then_pan", default_camera,
     [("press", 100, 100, LEFT, DOWN), ("press", 100, 100, RIGHT, DOWN), ("move", 110, 100)],
     {**ORBIT_X, "pos": (-2 * S - 0.001 * C, 0, 1 - 2 * C + 0.001 * S), "look_at": (-0.001 * C, 0, 1 + 0.001 * S)}),
    ("wheel_plus_3", default_camera, [("wheel", 3)], {"pos": (0, 0, -0.97)}),
    ("wheel_minus_3", default_camera, [("wheel", -3)], {"pos": (0, 0, -1.03)}),
    ("wheel_step_scales_with_direction", long_direction_camera, [("wheel", 1)], {"pos": (0, 0, -0.98)}),
    ("wheel_while_panning", default_camera, [("press", 100, 100, RIGHT, DOWN), ("wheel", 3)], {"pos": (0, 0, -0.97)}),
    ("release_right_keeps_left", default_camera,
     [("press", 100, 100, LEFT, DOWN), ("press", 100, 100, RIGHT, DOWN), ("press", 100, 100, RIGHT, UP),
      ("move", 110, 100)], ORBIT_X),
    ("release_left_keeps_right", default_camera,
     [("press", 100, 100, LEFT, DOWN), ("press", 100, 100, RIGHT, DOWN), ("press", 100, 100, LEFT, UP),
      ("move", 200, 100)], PAN_LEFT),
    ("movement_without_button", default_camera, [("move", 500, 300)], {}),
    ("movement_after_release", default_camera,
     [("press", 100, 100, LEFT, DOWN), ("press", 120, 90, LEFT, UP), ("move", 500, 300)], {}),
    ("zero_pan_same_position", default_camera, [("press", 100, 100, RIGHT, DOWN), ("move", 100, 100)], {}),
    ("zero_pan_right_cancels_up", right_cancelling_up_camera,
     [("press", 100, 100, RIGHT, DOWN), ("move", 101, 101)], {}),
]


def send(controller, event):
    kind, *args = event
    if kind == "press":
        controller.process_mouse_press(*args)
    elif kind == "move":
        controller.process_cursore_movement(*args)
    else:
        controller.process_wheel(*args)


@pytest.mark.parametrize("make_camera, events, changes", [row[1:] for row in CASES], ids=[row[0] for row in CASES])
def test_events_move_the_camera(make_camera, events, changes):
    camera = make_camera()
    expected = {**vectors(camera), **changes}
    controller = UserMouseCamera(camera)
    for event in events:
        send(controller, event)
    actual = vectors(camera)
    assert all(math.isfinite(c) for vector in actual.values() for c in vector)
    for name in VECTORS:
        assert actual[name] == pytest.approx(expected[name], abs=2e-6), name


def zero_up_camera():
    camera = Camera()
    camera.up(Vec3(0, 0, 0))
    return camera


def direction_along_up_camera():
    # right = cross(direction, up) = (0, 0, 0)
    return Camera(Vec3(0, 0, -1), Vec3(0, 1, 0))


def huge_direction_camera():
    camera = Camera()
    camera.dir(Vec3(0, 0, 3e38))
    return camera


def nan_direction_camera():
    camera = Camera()
    camera.dir(Vec3(math.nan, 0, 0))
    return camera


# Gestures that would have made the camera's vectors or matrices NaN: each
# leaves the camera as it was.
NAN_REFUSED = [
    ("orbit_about_zero_up", zero_up_camera, [("press", 0, 0, LEFT, DOWN), ("move", 10, 0)]),
    ("orbit_about_zero_right", direction_along_up_camera, [("press", 0, 0, LEFT, DOWN), ("move", 0, 10)]),
    ("zoom_onto_the_look_at_point", default_camera, [("wheel", 200)]),
    ("zoom_out_of_float_range", huge_direction_camera, [("wheel", 2 ** 31 - 1)]),
    ("zoom_along_a_nan_direction", nan_direction_camera, [("wheel", 1)]),
]


@pytest.mark.parametrize("make_camera, events", [row[1:] for row in NAN_REFUSED], ids=[row[0] for row in NAN_REFUSED])
def test_gesture_that_would_make_the_camera_nan_is_not_taken(make_camera, events):
    camera = make_camera()
    before = {name: repr(value) for name, value in vectors(camera).items()}
    controller = UserMouseCamera(camera)
    for event in events:
        send(controller, event)
    assert {name: repr(value) for name, value in vectors(camera).items()} == before


def test_zoom_stops_short_of_the_look_at_point_but_not_before_it():
    camera = Camera()
    controller = UserMouseCamera(camera)
    controller.process_wheel(199)
    assert vectors(camera)["pos"] == pytest.approx((0, 0, 0.99), abs=2e-6)
    controller.process_wheel(1)  # onto (0, 0, 1), where it looks
    assert vectors(camera)["pos"] == pytest.approx((0, 0, 0.99), abs=2e-6)
    controller.process_wheel(2)  # past it
    assert vectors(camera)["pos"] == pytest.approx((0, 0, 1.01), abs=2e-6)


def test_pan_step_has_length_rate_whatever_the_distance():
    camera = Camera()
    controller = UserMouseCamera(camera)
    controller.process_mouse_press(0, 0, RIGHT, DOWN)
    controller.process_cursore_movement(300, 400)
    pos = camera.pos()
    # v = 300·right + 400·up = (-300, 400, 0), scaled to length 0.001.
    assert (pos.x, pos.y, pos.z) == pytest.approx((-0.0006, 0.0008, -1), abs=1e-7)


def test_keyword_calls():
    camera = Camera()
    controller = UserMouseCamera(camera)
    controller.process_mouse_press(x_pos=100, y_pos=100, is_left_button=False, is_pressed=True)
    controller.process_cursore_movement(y_pos=100, x_pos=200)
    controller.process_wheel(scrolls_count=3)
    controller.process_keyboard(key_buffer=[False] * 256)
    assert vectors(camera)["pos"] == pytest.approx((-0.001, 0, -0.97), abs=2e-6)


@pytest.mark.parametrize("keys", [(True,) * 256, [False] * 256, [i % 3 == 0 for i in range(256)], [1, 0] * 128,
                                  bytearray(256)],
                         ids=["tuple_true", "list_false", "pattern", "ints", "bytearray"])
def test_keyboard_accepts_256_truth_values_and_changes_nothing(keys):
    camera = Camera()
    controller = UserMouseCamera(camera)
    controller.process_keyboard(keys)
    controller.process_keyboard(key_buffer=keys)
    assert vectors(camera) == DEFAULT


@pytest.mark.parametrize("keys", [[True] * 255, (False,) * 257, [], "\x01" * 256, b"\x01" * 256, None,
                                  [True] * 255 + ["yes"]],
                         ids=["list_255", "tuple_257", "empty", "str_256", "bytes_256", "none", "str_item"])
def test_keyboard_rejects_anything_else(keys):
    with pytest.raises(TypeError):
        UserMouseCamera(Camera()).process_keyboard(keys)


@pytest.mark.parametrize("call", [
    lambda m: m.process_cursore_movement(1.5, 2),
    lambda m: m.process_cursore_movement(1, 2.0),
    lambda m: m.process_cursore_movement(2 ** 31, 0),
    lambda m: m.process_wheel(1.0),
    lambda m: m.process_wheel(-2 ** 31 - 1),
    lambda m: m.process_wheel(None),
    lambda m: m.process_mouse_press(1.0, 2, True, True),
    lambda m: m.process_mouse_press(1, 2, True),
], ids=["x_float", "y_float", "x_too_large", "wheel_float", "wheel_too_small", "wheel_none", "press_float",
        "press_missing_argument"])
def test_wrong_arguments_raise_type_error_and_change_nothing(call):
    camera = Camera()
    controller = UserMouseCamera(camera)
    with pytest.raises(TypeError):
        call(controller)
    controller.process_cursore_movement(200, 200)  # no button got pressed by the failed call
    assert vectors(camera) == DEFAULT


def test_controller_keeps_its_camera_alive():
    result = run_program("controller_outlives_camera")
    assert result.returncode == 0, result.stderr
    assert result.stdout == "ok\n"
