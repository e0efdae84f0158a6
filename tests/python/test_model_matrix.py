"""Model matrices of objects: set from a Mat4 or an array, applied by the
scene's default callback after the camera's matrix (and not at all while they
are the identity), and set for a whole scene in one call."""

import numpy as np
import pytest
import tspy

from helpers import SURFACE_SIZE, read_pixels
from render_helpers import V, camera_mvp, close_to, make_object, pixel_at, project, rgb8

TRIANGLE = [(-0.2, -0.2, 0.0), (0.2, -0.2, 0.0), (0.0, 0.2, 0.0)]
RED, GREEN, BLUE = (1.0, 0.0, 0.0), (0.0, 1.0, 0.0), (0.0, 0.0, 1.0)


def sized_camera(position=(0.0, 0.0, -4.0), look_at=(0.0, 0.0, 0.0)):
    camera = tspy.Camera(V(*position), V(0, 0, 1), V(0, 1, 0))
    camera.look_at(V(*look_at))
    camera.width(SURFACE_SIZE)
    camera.height(SURFACE_SIZE)
    return camera


def scene_of(*objects, camera=None):
    scene = tspy.Scene()
    scene.set_camera(camera or sized_camera())
    for obj in objects:
        scene.add_object(obj)
    return scene


def translation(x, y, z=0.0, dtype=np.float64):
    matrix = np.identity(4, dtype)
    matrix[:3, 3] = (x, y, z)
    return matrix


def turn_and_scale():
    """A model matrix whose product with the camera's differs in each order."""
    angle = 0.7
    matrix = np.identity(4)
    matrix[:2, :2] = [[np.cos(angle), -np.sin(angle)], [np.sin(angle), np.cos(angle)]]
    matrix[:3, :3] *= [1.5, 0.5, 2.0]
    matrix[:3, 3] = (0.3, -0.4, 0.8)
    return matrix


def uploaded_mvp(GL, program):
    """The bytes of "mvp" as GL keeps them, column after column."""
    program.bind()
    pid = int(GL.glGetIntegerv(GL.GL_CURRENT_PROGRAM))
    program.unbind()
    values = np.zeros(16, np.float32)
    GL.glGetUniformfv(pid, GL.glGetUniformLocation(pid, "mvp"), values)
    return values


def gl_bytes(matrix):
    """A matrix given as it acts on column vectors, as GL keeps it."""
    return np.asarray(matrix, np.float32).flatten(order="F").tobytes()


def model_of(obj):
    return np.asarray(obj.model_matrix())


def centre_pixel(pixels, camera, model, points=TRIANGLE):
    centroid = np.append(np.mean(points, axis=0), 1.0)
    return pixel_at(pixels, project(camera_mvp(camera), (model @ centroid)[:3], SURFACE_SIZE, SURFACE_SIZE))


# ---------------------------------------------------------------- one object

def test_new_and_built_in_objects_start_with_the_identity(program):
    objects = [make_object(TRIANGLE, RED, program), tspy.BuiltinObjects.point(V(0, 0, 0), V(1, 1, 1)),
               tspy.BuiltinObjects.sphere(V(0, 0, 0), 1.0, V(1, 1, 1), 1)]
    for obj in objects:
        model = model_of(obj)
        assert model.dtype == np.float32 and model.shape == (4, 4)
        assert np.array_equal(model, np.identity(4))


CAMERA_MATRIX = sized_camera((1.0, 2.0, -3.0)).model_view_projection_matrix()
MODEL_VALUES = [
    pytest.param(lambda: CAMERA_MATRIX, np.asarray(CAMERA_MATRIX), id="Mat4"),
    pytest.param(lambda: turn_and_scale().astype(np.float32), turn_and_scale(), id="float32"),
    pytest.param(lambda: turn_and_scale(), turn_and_scale(), id="float64"),
    pytest.param(lambda: np.asfortranarray(turn_and_scale()), turn_and_scale(), id="fortran-order"),
    pytest.param(lambda: turn_and_scale().T, turn_and_scale().T, id="transposed-view"),
    pytest.param(lambda: memoryview(turn_and_scale().astype(np.float32)), turn_and_scale(), id="memoryview"),
]


@pytest.mark.parametrize("value, expected", MODEL_VALUES)
def test_model_matrix_reads_back_in_mathematical_order(program, value, expected):
    obj = make_object(TRIANGLE, RED, program)
    obj.set_model_matrix(value())
    assert np.array_equal(model_of(obj), np.asarray(expected, np.float32))


MATRIX_SHAPE = "set_model_matrix(): the matrix must be a Mat4 or an array of shape (4, 4), got shape "
REFUSED_MODELS = [
    pytest.param(np.identity(3), ValueError, MATRIX_SHAPE + "(3, 3)", id="3x3"),
    pytest.param(np.ones((1, 4, 4)), ValueError, MATRIX_SHAPE + "(1, 4, 4)", id="stack-of-one"),
    pytest.param(np.ones(16), ValueError, MATRIX_SHAPE + "(16,)", id="flat"),
    pytest.param(np.array(1.0), ValueError, MATRIX_SHAPE + "()", id="0-d"),
    pytest.param(np.identity(4, np.int64), TypeError,
                 "set_model_matrix(): the array must have float32 or float64 items, got items of format 'l'",
                 id="int64"),
    pytest.param(np.identity(8)[::2, ::2], ValueError,
                 "set_model_matrix(): the array must be contiguous (C or Fortran order), not a strided view; "
                 "numpy.ascontiguousarray() makes a contiguous copy", id="strided"),
    pytest.param(None, TypeError, None, id="None"),
    pytest.param([[1.0, 0, 0, 0]] * 4, TypeError, None, id="nested-list"),
    pytest.param(b"\0" * 64, TypeError, None, id="bytes"),
    pytest.param(V(1, 2, 3), TypeError, None, id="Vec3"),
]


@pytest.mark.parametrize("value, exception, message", REFUSED_MODELS)
def test_refused_model_matrices_change_nothing(program, value, exception, message):
    obj = make_object(TRIANGLE, RED, program)
    obj.set_model_matrix(translation(1, 2, 3))
    with pytest.raises(exception) as error:
        obj.set_model_matrix(value)
    if message is not None:
        assert str(error.value) == message
    assert np.array_equal(model_of(obj), translation(1, 2, 3))


def infinite_camera():
    camera = sized_camera()
    camera.width(0)  # an aspect of 0: the projection holds an infinity and NaNs
    return camera


IDENTITY_MODELS = [
    pytest.param(lambda obj: None, id="never-set"),
    pytest.param(lambda obj: obj.set_model_matrix(np.identity(4)), id="set-to-identity"),
    pytest.param(lambda obj: (obj.set_model_matrix(translation(1, 0)), obj.set_model_matrix(np.identity(4))),
                 id="moved-then-back"),
    pytest.param(lambda obj: obj.set_model_matrix(-0.0 * translation(1, 1) + np.identity(4)), id="negative-zeros"),
]


@pytest.mark.parametrize("camera", [sized_camera, infinite_camera], ids=["finite-camera", "camera-with-infinity"])
@pytest.mark.parametrize("make_identity", IDENTITY_MODELS)
def test_an_identity_model_uploads_the_camera_matrix_bit_for_bit(gl, program, camera, make_identity):
    obj = make_object(TRIANGLE, RED, program)
    make_identity(obj)
    scene = scene_of(obj, camera=camera())
    scene.draw()
    expected = np.asarray(scene.get_camera().model_view_projection_matrix()).flatten(order="F")
    assert uploaded_mvp(gl, program).tobytes() == expected.tobytes()


def test_a_model_matrix_composes_after_the_camera(gl, program):
    obj = make_object(TRIANGLE, RED, program)
    obj.set_model_matrix(turn_and_scale())
    scene = scene_of(obj, camera=sized_camera((1.0, 2.0, -3.0)))
    scene.draw()
    uploaded = uploaded_mvp(gl, program).reshape(4, 4).T
    camera = camera_mvp(scene.get_camera())
    np.testing.assert_allclose(uploaded, camera @ turn_and_scale(), rtol=1e-5, atol=1e-6)
    assert not np.allclose(uploaded, turn_and_scale() @ camera, rtol=1e-3)


def own_triangle(program):
    return make_object(TRIANGLE, GREEN, program)


def built_in_triangle(program):
    return tspy.BuiltinObjects.triangle([V(*p) for p in TRIANGLE], V(*GREEN), program)


@pytest.mark.parametrize("make", [own_triangle, built_in_triangle], ids=["Object", "BuiltinObjects"])
def test_camera_and_model_changes_both_reach_the_next_picture(gl, program, make):
    obj = make(program)
    camera = sized_camera()
    scene = scene_of(obj, camera=camera)

    def picture():
        gl.glClear(gl.GL_COLOR_BUFFER_BIT | gl.GL_DEPTH_BUFFER_BIT)
        scene.draw()
        return read_pixels(gl)

    still = picture()
    assert close_to(centre_pixel(still, camera, np.identity(4)), rgb8(GREEN))
    right = translation(0.6, 0.3)
    obj.set_model_matrix(right)
    moved = picture()
    assert close_to(centre_pixel(moved, camera, right), rgb8(GREEN))
    assert centre_pixel(moved, camera, np.identity(4)) == (0, 0, 0)
    camera.move(V(0.6, 0.3, 0.0))  # the camera follows: the triangle is back in the middle
    followed = picture()
    assert close_to(centre_pixel(followed, camera, right), rgb8(GREEN))
    assert close_to(pixel_at(followed, (SURFACE_SIZE / 2, SURFACE_SIZE / 2 - 1)), rgb8(GREEN))


def test_the_callback_from_the_getter_outside_a_draw_uploads_the_camera_matrix(gl, program):
    obj = make_object(TRIANGLE, RED, program)
    obj.set_model_matrix(translation(1, 2, 3))
    scene = scene_of(obj)
    program.bind()
    obj.set_uniforms_callback()(program)  # no object is being drawn: there is no model to apply
    program.unbind()
    assert uploaded_mvp(gl, program).tobytes() == gl_bytes(np.asarray(scene.get_camera().model_view_projection_matrix()))


def test_the_default_callback_applies_the_model_of_the_object_being_drawn(gl, program):
    # The scene's callback, copied from one object onto another, uses the other's model.
    first, second = make_object(TRIANGLE, RED, program), make_object(TRIANGLE, BLUE, program)
    scene = scene_of(first)
    first.set_model_matrix(translation(5, 0))
    second.set_model_matrix(translation(0.5, 0))
    second.set_uniforms_callback(first.set_uniforms_callback())
    second.draw()
    expected = camera_mvp(scene.get_camera()) @ translation(0.5, 0)
    np.testing.assert_allclose(uploaded_mvp(gl, program).reshape(4, 4).T, expected, rtol=1e-5, atol=1e-6)


# ---------------------------------------------------------------- a whole scene at once

def moved_apart():
    return np.stack([translation(-0.8, 0.0), translation(0.0, 0.6), translation(0.8, -0.6)])


def three_objects(program):
    return [make_object(TRIANGLE, color, program) for color in (RED, GREEN, BLUE)]


@pytest.mark.parametrize("dtype", [np.float32, np.float64])
def test_rows_reach_their_objects_in_insertion_order(gl, program, dtype):
    objects = three_objects(program)
    camera = sized_camera()
    scene = scene_of(*objects, camera=camera)
    rows = moved_apart().astype(dtype)
    scene.set_model_matrices(rows)
    for obj, row in zip(objects, rows):
        assert np.array_equal(model_of(obj), row.astype(np.float32))
    scene.draw()
    pixels = read_pixels(gl)
    for row, color in zip(rows, (RED, GREEN, BLUE)):
        assert close_to(centre_pixel(pixels, camera, row), rgb8(color))
    assert centre_pixel(pixels, camera, np.identity(4)) == (0, 0, 0)


BATCH_REFUSALS = [
    pytest.param(np.ones((2, 4, 4)), ValueError, "set_model_matrices(): the scene holds 3 objects, got 2 matrices",
                 id="too-few"),
    pytest.param(np.ones((4, 4, 4)), ValueError, "set_model_matrices(): the scene holds 3 objects, got 4 matrices",
                 id="too-many"),
    pytest.param(np.ones((1, 4, 4)), ValueError, "set_model_matrices(): the scene holds 3 objects, got 1 matrix",
                 id="one"),
    pytest.param(np.ones((3, 4, 3)), ValueError,
                 "set_model_matrices(): the matrices must be an array of shape (N, 4, 4), got shape (3, 4, 3)",
                 id="not-4x4"),
    pytest.param(np.ones((4, 4)), ValueError,
                 "set_model_matrices(): the matrices must be an array of shape (N, 4, 4), got shape (4, 4)",
                 id="one-matrix"),
    pytest.param(np.ones((3, 4, 4), np.int32), TypeError,
                 "set_model_matrices(): the array must have float32 or float64 items, got items of format 'i'",
                 id="int32"),
    pytest.param(np.ones((6, 4, 4))[::2], ValueError,
                 "set_model_matrices(): the array must be contiguous (C or Fortran order), not a strided view; "
                 "numpy.ascontiguousarray() makes a contiguous copy", id="strided"),
    pytest.param([np.identity(4)] * 3, TypeError, None, id="list-of-arrays"),
]


@pytest.mark.parametrize("matrices, exception, message", BATCH_REFUSALS)
def test_refused_batches_change_no_object(program, matrices, exception, message):
    objects = three_objects(program)
    scene = scene_of(*objects)
    scene.set_model_matrices(moved_apart())
    with pytest.raises(exception) as error:
        scene.set_model_matrices(matrices)
    if message is not None:
        assert str(error.value) == message
    for obj, row in zip(objects, moved_apart()):
        assert np.array_equal(model_of(obj), row.astype(np.float32))


def test_an_empty_scene_takes_an_empty_batch():
    scene = tspy.Scene()
    scene.set_model_matrices(np.zeros((0, 4, 4), np.float32))
    with pytest.raises(ValueError, match=r"^set_model_matrices\(\): the scene holds 0 objects, got 1 matrix$"):
        scene.set_model_matrices(np.ones((1, 4, 4)))


def test_an_object_listed_twice_takes_one_matrix_given_twice(gl, program):
    red, green = three_objects(program)[:2]
    camera = sized_camera()
    scene = scene_of(red, green, red, camera=camera)
    scene.set_model_matrices(np.stack([translation(0.5, 0), translation(-0.5, 0), translation(0.5, 0)]))
    assert np.array_equal(model_of(red), translation(0.5, 0))
    scene.draw()
    assert close_to(centre_pixel(read_pixels(gl), camera, translation(0.5, 0)), rgb8(RED))


def test_an_object_listed_twice_refuses_two_different_matrices(program):
    red, green = three_objects(program)[:2]
    scene = scene_of(red, green, red)
    with pytest.raises(ValueError) as error:
        scene.set_model_matrices(np.stack([translation(0.5, 0), translation(-0.5, 0), translation(0.6, 0)]))
    assert str(error.value) == ("set_model_matrices(): rows 0 and 2 belong to one object (added to the scene twice) "
                                "and differ")
    assert np.array_equal(model_of(red), np.identity(4)) and np.array_equal(model_of(green), np.identity(4))
    # Objects added later are checked too.
    scene.add_object(green)
    with pytest.raises(ValueError, match=r"rows 1 and 3 belong to one object"):
        scene.set_model_matrices(np.stack([np.identity(4)] * 3 + [translation(1, 1)]))


def test_an_object_in_two_scenes_keeps_the_last_matrix_either_gave(gl, program):
    shared = make_object(TRIANGLE, GREEN, program)
    camera = sized_camera()
    first, second = scene_of(shared, camera=camera), scene_of(shared, camera=camera)
    first.set_model_matrices(translation(0.5, 0)[None])
    second.set_model_matrices(translation(-0.5, 0.3)[None])
    assert np.array_equal(model_of(shared), translation(-0.5, 0.3, dtype=np.float32))
    first.draw()  # the first scene draws it where the second put it
    pixels = read_pixels(gl)
    assert close_to(centre_pixel(pixels, camera, translation(-0.5, 0.3)), rgb8(GREEN))
    assert centre_pixel(pixels, camera, translation(0.5, 0)) == (0, 0, 0)


def test_a_batch_of_identities_uploads_the_camera_matrix_bit_for_bit(gl, program):
    obj = make_object(TRIANGLE, RED, program)
    obj.set_model_matrix(translation(1, 1))
    scene = scene_of(obj, camera=infinite_camera())
    scene.set_model_matrices(np.identity(4)[None])
    scene.draw()
    assert uploaded_mvp(gl, program).tobytes() == gl_bytes(np.asarray(scene.get_camera().model_view_projection_matrix()))


@pytest.mark.parametrize("owner, name, docstring, argument", [
    pytest.param(tspy.Object, "set_model_matrix", "Set the object's model matrix (a Mat4 or a (4, 4) float array, "
                 "m[row, col]), which the scene's default callback applies before the camera's", "matrix",
                 id="Object.set_model_matrix"),
    pytest.param(tspy.Object, "model_matrix", "Get the object's model matrix", None, id="Object.model_matrix"),
    pytest.param(tspy.Scene, "set_model_matrices", "Set the model matrices of the scene's objects, in the order they "
                 "were added, from an (N, 4, 4) float array of one matrix per object (m[i, row, col])", "matrices",
                 id="Scene.set_model_matrices"),
])
def test_docstrings_and_argument_names(owner, name, docstring, argument):
    doc = getattr(owner, name).__doc__
    assert doc.splitlines()[2] == docstring
    if argument is not None:
        assert f"(self: tspy.{owner.__name__}, {argument}: " in doc.splitlines()[0]


def test_the_readme_snippet_runs_and_moves_the_objects():
    from helpers import run_program

    result = run_program("doc_snippet", "docs/changing.md", "transforms")
    assert result.returncode == 0, result.stderr
    position = [float(v) for v in result.stdout.strip().strip("[]").split()]
    np.testing.assert_allclose(position, [2 * np.cos(0.2), 2 * np.sin(0.2), 0.0], rtol=1e-6, atol=1e-6)
