"""A lens of the caller's own: perspective and orthographic projections against
numpy, the fixed lens unchanged for a camera never given one, refusals that
leave the camera as it was, and tessor.frame filling the view with objects of
any size and place."""

import math

import numpy as np
import pytest
import tspy

import tessor
import tessor.lens
from helpers import perspective, read_pixels
from render_helpers import V, engine_frame_scene

SIZES = [(800, 600), (64, 64), (300, 900)]


def projection(camera):
    return np.asarray(camera.projection_matrix(), dtype=np.float64)


def glm_perspective(fov_degrees, aspect, near, far):
    t = math.tan(math.radians(fov_degrees) / 2)
    m = np.zeros((4, 4))
    m[0, 0], m[1, 1] = 1 / (aspect * t), 1 / t
    m[2, 2], m[2, 3] = -(far + near) / (far - near), -2 * far * near / (far - near)
    m[3, 2] = -1
    return m


def orthographic(view_height, aspect, near, far):
    m = np.zeros((4, 4))
    m[0, 0], m[1, 1] = 2 / (aspect * view_height), 2 / view_height
    m[2, 2], m[2, 3] = -2 / (far - near), -(far + near) / (far - near)
    m[3, 3] = 1
    return m


@pytest.mark.parametrize("width, height", SIZES)
def test_a_camera_never_given_a_lens_keeps_the_fixed_matrices_bit_for_bit(width, height):
    camera = tspy.Camera(V(0.5, 1, -3), V(0, 0, 1), V(0, 1, 0))
    camera.width(width)
    camera.height(height)
    # The fixed lens computed in float32, step by step as the engine documents it.
    f = np.float32
    t = f(math.tan(f(20.0) * f(0.5)))
    aspect = f(width) / f(height)
    expected = np.zeros((4, 4), dtype=np.float32)
    expected[0, 0], expected[1, 1] = f(1) / (aspect * t), f(1) / t
    expected[2, 2] = -(f(100) + f(0.1)) / (f(100) - f(0.1))
    expected[2, 3] = -(f(2) * f(100) * f(0.1)) / (f(100) - f(0.1))
    expected[3, 2] = -1
    assert np.asarray(camera.projection_matrix()).tobytes() == expected.tobytes()
    assert np.allclose(projection(camera), perspective(width, height), rtol=1e-6)


@pytest.mark.parametrize("width, height", SIZES)
@pytest.mark.parametrize("fov, near, far", [(45.0, 0.5, 250.0), (90.0, 0.01, 1e4), (10.0, 3.0, 4.0)])
def test_perspective_matches_numpy(width, height, fov, near, far):
    camera = tspy.Camera()
    camera.width(width)
    camera.height(height)
    camera.set_perspective(fov, near, far)
    assert np.allclose(projection(camera), glm_perspective(fov, width / height, near, far), rtol=1e-5, atol=1e-7)
    view = np.asarray(camera.model_view_matrix(), dtype=np.float64)
    assert np.allclose(np.asarray(camera.model_view_projection_matrix()), projection(camera) @ view, rtol=1e-5,
                       atol=1e-6)


@pytest.mark.parametrize("width, height", SIZES)
@pytest.mark.parametrize("view_height, near, far", [(2.0, 0.1, 10.0), (300.0, -50.0, 50.0)])
def test_orthographic_matches_numpy(width, height, view_height, near, far):
    camera = tspy.Camera()
    camera.width(width)
    camera.height(height)
    camera.set_orthographic(view_height, near, far)
    assert np.allclose(projection(camera), orthographic(view_height, width / height, near, far), rtol=1e-5,
                       atol=1e-7)


def test_a_new_lens_replaces_the_cached_projection():
    camera = tspy.Camera()
    before = projection(camera)
    camera.model_view_projection_matrix()
    camera.set_orthographic(4.0, 0.1, 10.0)
    assert not np.allclose(projection(camera), before)
    assert np.allclose(np.asarray(camera.model_view_projection_matrix()),
                       projection(camera) @ np.asarray(camera.model_view_matrix(), dtype=np.float64), atol=1e-6)
    camera.set_perspective(60.0, 0.1, 10.0)
    assert projection(camera)[3, 2] == -1.0


INF, NAN = float("inf"), float("nan")
REFUSALS = [
    ("set_perspective", (NAN, 0.1, 10.0), "set_perspective(): fov_y_degrees must be finite, got nan"),
    ("set_perspective", (60.0, INF, 10.0), "set_perspective(): near must be finite, got inf"),
    ("set_perspective", (60.0, 0.1, -INF), "set_perspective(): far must be finite, got -inf"),
    ("set_perspective", (0.0, 0.1, 10.0), "set_perspective(): fov_y_degrees must lie between 0 and 180, got 0"),
    ("set_perspective", (180.0, 0.1, 10.0), "set_perspective(): fov_y_degrees must lie between 0 and 180, got 180"),
    ("set_perspective", (-30.0, 0.1, 10.0), "set_perspective(): fov_y_degrees must lie between 0 and 180, got -30"),
    ("set_perspective", (60.0, 0.0, 10.0),
     "set_perspective(): near must be greater than 0 for a perspective lens, got 0"),
    ("set_perspective", (60.0, -1.0, 10.0),
     "set_perspective(): near must be greater than 0 for a perspective lens, got -1"),
    ("set_perspective", (60.0, 2.0, 2.0), "set_perspective(): far must be greater than near, got near 2 and far 2"),
    ("set_perspective", (60.0, 3.0, 1.0), "set_perspective(): far must be greater than near, got near 3 and far 1"),
    ("set_orthographic", (INF, 0.1, 10.0), "set_orthographic(): view_height must be finite, got inf"),
    ("set_orthographic", (0.0, 0.1, 10.0), "set_orthographic(): view_height must be greater than 0, got 0"),
    ("set_orthographic", (-2.0, 0.1, 10.0), "set_orthographic(): view_height must be greater than 0, got -2"),
    ("set_orthographic", (2.0, NAN, 10.0), "set_orthographic(): near must be finite, got nan"),
    ("set_orthographic", (2.0, 5.0, -5.0), "set_orthographic(): far must be greater than near, got near 5 and far -5"),
]


@pytest.mark.parametrize("method, args, message", REFUSALS, ids=[m for _, _, m in REFUSALS])
@pytest.mark.parametrize("lens", [None, ("set_orthographic", (3.0, 0.5, 20.0))])
def test_refusals_name_the_problem_and_leave_the_camera_unchanged(method, args, message, lens):
    camera = tspy.Camera()
    camera.width(300)
    camera.height(200)
    if lens is not None:
        getattr(camera, lens[0])(*lens[1])
    before = np.asarray(camera.projection_matrix()).tobytes()
    with pytest.raises(ValueError) as raised:
        getattr(camera, method)(*args)
    assert str(raised.value) == message
    camera.width(300)  # the projection is computed afresh from the lens the camera kept
    assert np.asarray(camera.projection_matrix()).tobytes() == before


@pytest.mark.parametrize("args", [("wide", 0.1, 10.0), (60.0, None, 10.0)])
def test_wrong_types_are_type_errors(args):
    with pytest.raises(TypeError):
        tspy.Camera().set_perspective(*args)


# ---------------------------------------------------------------- framing


def box_object(center, half, program=None):
    """A box of the default program, drawn in white, with its model matrix
    placing it: its buffer holds a unit box."""
    obj = tspy.BuiltinObjects.box(V(0, 0, 0), V(0, 0.5, 0), V(0.5, 0, 0), V(0, 0, 0.5), V(1, 1, 1), program)
    model = np.diag([2 * half[0], 2 * half[1], 2 * half[2], 1.0]).astype(np.float32)
    model[:3, 3] = center
    obj.set_model_matrix(model)
    return obj


def covered_extent(pixels):
    """(left, right, bottom, top) of the lit pixels, and their fraction of the picture."""
    lit = np.argwhere(pixels[:, :, :3].max(axis=2) > 0)
    if len(lit) == 0:
        return None
    rows, cols = lit[:, 0], lit[:, 1]
    return cols.min(), cols.max(), rows.min(), rows.max()


PLACES = [
    ("unit box at the origin", [((0, 0, 0), (0.5, 0.5, 0.5))]),
    ("147-unit model far away", [((400, -90, 1200), (147, 100, 60))]),
    ("tiny part", [((0.001, 0.002, -0.003), (0.0004, 0.0002, 0.0003))]),
    ("two objects far apart", [((-50, 0, 0), (1, 1, 1)), ((50, 3, 10), (2, 2, 2))]),
]


@pytest.mark.parametrize("lens", ["fixed", "perspective", "orthographic"])
@pytest.mark.parametrize("name, boxes", PLACES, ids=[name for name, _ in PLACES])
def test_frame_fills_the_view(gl, name, boxes, lens):
    objects = [box_object(center, half) for center, half in boxes]
    engine, frame, scene = engine_frame_scene(*objects)
    camera = tspy.Camera(V(1, 2, -3), V(0.8, 1.5, -2), V(0, 1, 0))
    if lens == "perspective":
        camera.set_perspective(40.0, 1.0, 2.0)
    elif lens == "orthographic":
        camera.set_orthographic(1.0, 1.0, 2.0)
    scene.set_camera(camera)
    engine.resize(64, 64)
    direction = np.subtract(tessor.lens._xyz(camera.look_at()), tessor.lens._xyz(camera.pos()))
    up = tessor.lens._xyz(camera.up())

    tessor.frame(camera, objects)

    after = np.subtract(tessor.lens._xyz(camera.look_at()), tessor.lens._xyz(camera.pos()))
    assert np.allclose(after / np.linalg.norm(after), direction / np.linalg.norm(direction), atol=1e-5)
    assert tessor.lens._xyz(camera.up()) == up
    engine.redraw()
    left, right, bottom, top = covered_extent(read_pixels(gl))
    # Nothing clipped at the border, and the tighter side filled to within a few pixels of FILL.
    assert left > 0 and bottom > 0 and right < 63 and top < 63
    span = max(right - left + 1, top - bottom + 1)
    assert abs(span - 64 * tessor.lens.FILL) <= 4, (left, right, bottom, top)


def test_frame_keeps_a_perspective_lens_field_of_view(gl):
    obj = box_object((0, 0, 50), (10, 10, 10))
    camera = tspy.Camera()
    camera.set_perspective(30.0, 0.1, 1.0)
    tessor.frame(camera, [obj])
    m = projection(camera)
    assert math.degrees(2 * math.atan(1 / m[1, 1])) == pytest.approx(30.0, rel=1e-5)
    # near and far enclose the box, seen along +z from in front of it
    near = m[2, 3] / (m[2, 2] - 1)
    far = m[2, 3] / (m[2, 2] + 1)
    distance = 50 - tessor.lens._xyz(camera.pos())[2]
    assert 0 < near < distance - 10 and far > distance + 10


def test_frame_refuses_objects_without_vertices(gl):
    empty = tspy.Object(tspy.Buffer([]))
    camera = tspy.Camera()
    with pytest.raises(ValueError, match="frame\\(\\): the objects have no vertices to frame"):
        tessor.frame(camera, [empty])
    with pytest.raises(TypeError, match="frame\\(\\): objects must be tspy.Object, got int"):
        tessor.frame(camera, [3])


@pytest.fixture
def restore_context(gl_context):
    """Each Offscreen makes its own context current: the session's comes back after."""
    yield
    gl_context.make_current()


@pytest.mark.parametrize("size, half, limiting", [
    pytest.param((320, 120), (3, 0.5, 0.5), 0, id="landscape-long-box"),
    pytest.param((120, 320), (0.5, 3, 0.5), 1, id="portrait-tall-box"),
    pytest.param((120, 320), (3, 0.5, 0.5), 0, id="portrait-long-box"),
    pytest.param((320, 120), (0.5, 3, 0.5), 1, id="landscape-tall-box"),
])
def test_frame_right_after_a_resize_fills_the_limiting_side(restore_context, size, half, limiting):
    with tessor.Offscreen(64, 64, samples=0) as renderer:
        box = box_object((0, 0, 0), half)
        renderer.scene.add_object(box)
        renderer.resize(*size)
        tessor.frame(renderer.camera, [box])
        left, right, bottom, top = covered_extent(renderer.render())
    spans = (right - left + 1, top - bottom + 1)
    assert left > 0 and bottom > 0 and right < size[0] - 1 and top < size[1] - 1
    assert abs(spans[limiting] - tessor.lens.FILL * size[limiting]) <= 3, spans
    assert spans[1 - limiting] < tessor.lens.FILL * size[1 - limiting]
