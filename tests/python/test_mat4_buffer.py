"""Mat4 read through the buffer protocol: a read-only 4x4 float32 array indexed
[row, col], and otherwise still the opaque type it was."""

import gc

import numpy as np
import pytest

import tspy

V = tspy.Vec3


@pytest.fixture
def camera():
    camera = tspy.Camera(V(1.0, 2.0, -5.0), V(0.0, 0.0, 1.0), V(0.0, 1.0, 0.0))
    camera.width(640)
    camera.height(480)
    return camera


def test_view_is_a_read_only_4x4_float32_array_over_columns(camera):
    view = memoryview(camera.projection_matrix())
    assert (view.format, view.itemsize, view.ndim, view.shape, view.strides) == ("f", 4, 2, (4, 4), (4, 16))
    assert view.readonly
    array = np.asarray(camera.projection_matrix())
    assert array.dtype == np.float32 and not array.flags.writeable
    with pytest.raises(ValueError):
        array[0, 0] = 2.0


def test_rows_and_columns_are_in_mathematical_order(camera):
    projection = np.asarray(camera.projection_matrix())
    model_view = np.asarray(camera.model_view_matrix())
    mvp = np.asarray(camera.model_view_projection_matrix())
    # A perspective projection copies -z into w: row 3 is (0, 0, -1, 0).
    assert projection[3].tolist() == [0.0, 0.0, -1.0, 0.0]
    assert projection[2, 3] != -1.0
    # The view matrix takes the camera's position to the origin, as a column vector.
    assert np.allclose(model_view @ [1.0, 2.0, -5.0, 1.0], [0.0, 0.0, 0.0, 1.0], atol=1e-6)
    # Only the product in this order matches; the transposed one does not.
    assert np.allclose(projection @ model_view, mvp, atol=1e-6)
    assert not np.allclose(model_view.T @ projection.T, mvp, atol=1e-3)


def test_array_keeps_its_matrix_alive(camera):
    array = np.asarray(camera.model_view_matrix())  # the only holder of the returned Mat4
    gc.collect()
    clutter = [camera.projection_matrix() for _ in range(100)]
    assert np.array_equal(array, np.asarray(camera.model_view_matrix()))
    assert len(clutter) == 100


def test_mat4_stays_opaque(camera):
    matrix = camera.projection_matrix()
    with pytest.raises(TypeError):
        tspy.Mat4()
    assert repr(matrix).startswith("<tspy.Mat4 object at 0x")
    assert [name for name in dir(tspy.Mat4) if not name.startswith("_")] == []
    with pytest.raises(AttributeError):
        matrix.anything = 1
