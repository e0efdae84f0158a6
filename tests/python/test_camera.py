"""Camera's Python surface; the matrices themselves are checked by the C++ unit
tests, since Mat4 is opaque here."""

import pytest

from helpers import components
from signatures import overloads, registered_names
from tspy import Camera, Mat4, Vec3

CAMERA_SURFACE = [
    ("__init__", [((), ""), (("position",), ""), (("position", "dir_vec"), ""),
                  (("position", "dir_vec", "up_vec"), "")]),
    ("rotate", [(("angle", "axis"), "Rotate camera around axix for angle")]),
    ("move", [(("offset",), "Move camera by offset. LookAt vector also will moved.")]),
    ("dir", [(("dir_vec",), "Set direction vector"), ((), "Get direction vector")]),
    ("up", [(("up_vec",), "Set up vector"), ((), "Get up vector")]),
    ("right", [(("right_vec",), "Set right vector"), ((), "Get right vector")]),
    ("look_at", [(("look_at_point",), "Set look_at point"), ((), "Get look_at point")]),
    ("pos", [(("position_point",), "Set position point"), ((), "Get position point")]),
    ("height", [(("height",), "Set height"), ((), "Get height")]),
    ("width", [(("width",), "Set width"), ((), "Get width")]),
    ("projection_matrix", [((), "Get projection camera")]),
    ("model_view_matrix", [((), "Get model view matrix")]),
    ("model_view_projection_matrix", [((), "Get model view projectin matrix")]),
    ("normal_matrix", [((), "Get normal matrix")]),
]
# Added after the defined surface, in this order.
CAMERA_ADDITIONS = [
    ("set_perspective", [(("fov_y_degrees", "near", "far"),
                          "Use a perspective lens: vertical field of view in degrees, near and far clipping distances")]),
    ("set_orthographic", [(("view_height", "near", "far"),
                           "Use an orthographic lens: view height in world units, near and far clipping distances")]),
]
VECTOR_ACCESSORS = [("dir", "dir_vec"), ("up", "up_vec"), ("right", "right_vec"), ("look_at", "look_at_point"),
                    ("pos", "position_point")]
SIZE_ACCESSORS = ["width", "height"]
MATRIX_GETTERS = ["projection_matrix", "model_view_matrix", "model_view_projection_matrix", "normal_matrix"]


def state(camera):
    vectors = {name: components(getattr(camera, name)()) for name, _ in VECTOR_ACCESSORS}
    return {**vectors, **{name: getattr(camera, name)() for name in SIZE_ACCESSORS}}


def test_registration_order():
    assert registered_names(Camera) == [name for name, _ in CAMERA_SURFACE + CAMERA_ADDITIONS]


@pytest.mark.parametrize("name, expected", CAMERA_SURFACE + CAMERA_ADDITIONS,
                         ids=[row[0] for row in CAMERA_SURFACE + CAMERA_ADDITIONS])
def test_argument_names_and_docstrings(name, expected):
    assert overloads(getattr(Camera, name)) == expected


@pytest.mark.parametrize("args, kwargs, expected", [
    ((), {}, {"pos": (0, 0, -1), "dir": (0, 0, 1), "up": (0, 1, 0), "right": (-1, 0, 0), "look_at": (0, 0, 1)}),
    ((), {"position": Vec3(1, 2, 3)},
     {"pos": (1, 2, 3), "dir": (0, 0, 1), "up": (0, 1, 0), "right": (-1, 0, 0), "look_at": (0, 0, 1)}),
    ((Vec3(1, 2, 3),), {"dir_vec": Vec3(0, 0, 2)},
     {"pos": (1, 2, 3), "dir": (0, 0, 2), "up": (0, 1, 0), "right": (-2, 0, 0), "look_at": (0, 0, 2)}),
    ((), {"position": Vec3(1, 2, 3), "dir_vec": Vec3(0, 0, 2), "up_vec": Vec3(1, 0, 0)},
     {"pos": (1, 2, 3), "dir": (0, 0, 2), "up": (1, 0, 0), "right": (0, 2, 0), "look_at": (0, 0, 2)}),
], ids=["defaults", "position", "position_dir_vec", "all_keywords"])
def test_constructors(args, kwargs, expected):
    camera = Camera(*args, **kwargs)
    assert {name: components(getattr(camera, name)()) for name in expected} == expected
    assert (camera.width(), camera.height()) == (1, 1)


@pytest.mark.parametrize("args, kwargs", [
    (((0, 0, 1),), {}),
    ((None,), {}),
    ((), {"dir_vec": Vec3(0, 0, 1)}),
    ((), {"position": Vec3(0, 0, 1), "up_vec": Vec3(0, 1, 0)}),
    ((Vec3(0, 0, 0), Vec3(0, 0, 1), Vec3(0, 1, 0), Vec3(1, 0, 0)), {}),
])
def test_constructor_rejects(args, kwargs):
    with pytest.raises(TypeError):
        Camera(*args, **kwargs)


@pytest.mark.parametrize("name, keyword", VECTOR_ACCESSORS)
def test_vector_setter_by_keyword_and_getter(name, keyword):
    camera = Camera()
    assert getattr(camera, name)(**{keyword: Vec3(0.5, -2, 3)}) is None
    assert components(getattr(camera, name)()) == (0.5, -2, 3)


@pytest.mark.parametrize("name", [name for name, _ in VECTOR_ACCESSORS])
def test_vectors_are_copied_both_ways(name):
    camera = Camera()
    given = Vec3(1, 2, 3)
    getattr(camera, name)(given)
    given.x = 9
    got = getattr(camera, name)()
    assert got is not getattr(camera, name)()
    got += Vec3(1, 1, 1)
    got.y = 7
    assert components(getattr(camera, name)()) == (1, 2, 3)


@pytest.mark.parametrize("name, keyword", VECTOR_ACCESSORS)
@pytest.mark.parametrize("value", [(1.0, 2.0, 3.0), [1, 2, 3], None, 1.0])
def test_vector_setters_reject_non_vec3(name, keyword, value):
    camera = Camera()
    before = state(camera)
    with pytest.raises(TypeError):
        getattr(camera, name)(value)
    with pytest.raises(TypeError):
        getattr(camera, name)(**{keyword: value})
    assert state(camera) == before


@pytest.mark.parametrize("name", SIZE_ACCESSORS)
@pytest.mark.parametrize("value", [0, 600, 2 ** 32 - 1])
def test_size_accepts_unsigned_32_bit(name, value):
    camera = Camera()
    getattr(camera, name)(**{name: value})
    assert getattr(camera, name)() == value


@pytest.mark.parametrize("name", SIZE_ACCESSORS)
@pytest.mark.parametrize("value", [-1, 2 ** 32, 600.0, 1.5, "600", None])
def test_size_rejects_negatives_floats_and_others(name, value):
    camera = Camera()
    getattr(camera, name)(300)
    with pytest.raises(TypeError):
        getattr(camera, name)(value)
    assert getattr(camera, name)() == 300


def test_rotate_by_keyword():
    camera = Camera()
    camera.rotate(angle=3.141592653589793, axis=Vec3(0, 1, 0))
    assert components(camera.dir()) == pytest.approx((0, 0, -1), abs=1e-6)
    assert components(camera.look_at()) == pytest.approx((0, 0, -3), abs=1e-6)
    camera.rotate(axis=Vec3(0, 2, 0), angle=0)  # an int angle is accepted
    assert components(camera.dir()) == pytest.approx((0, 0, -1), abs=1e-6)


def test_move_by_keyword():
    camera = Camera()
    camera.move(offset=Vec3(1, 2, 3))
    assert components(camera.pos()) == (1, 2, 2)
    assert components(camera.look_at()) == (1, 2, 4)


@pytest.mark.parametrize("call", [
    lambda c: c.rotate("0.5", Vec3(0, 1, 0)),
    lambda c: c.rotate(0.5, (0, 1, 0)),
    lambda c: c.rotate(0.5, None),
    lambda c: c.rotate(0.5),
    lambda c: c.move((1, 2, 3)),
    lambda c: c.move(None),
    lambda c: c.move(offset=[1, 2, 3]),
    lambda c: c.projection_matrix(1),
], ids=["rotate_str_angle", "rotate_tuple_axis", "rotate_none_axis", "rotate_no_axis", "move_tuple", "move_none",
        "move_list", "matrix_with_argument"])
def test_wrong_arguments_raise_type_error_and_change_nothing(call):
    camera = Camera()
    before = state(camera)
    with pytest.raises(TypeError):
        call(camera)
    assert state(camera) == before


@pytest.mark.parametrize("name", MATRIX_GETTERS)
def test_matrix_getters_return_new_mat4_objects(name):
    camera = Camera()
    first = getattr(camera, name)()
    assert type(first) is Mat4
    assert getattr(camera, name)() is not first
