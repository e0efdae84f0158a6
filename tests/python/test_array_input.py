"""Vertex and index data from buffer-protocol objects (numpy arrays and the like),
beside the list forms: the same GL contents, the same pictures, clear errors."""

import array

import numpy as np
import pytest

import tspy
from helpers import SURFACE_SIZE, read_pixels

V = tspy.Vec3
COLOR = (0.25, 0.5, 1.0)

POSITIONS = np.array([[-0.6, -0.5, 0.0], [0.7, -0.4, 0.1], [0.1, 0.6, -0.2], [-0.3, 0.2, 0.3]], dtype=np.float32)
VECTORS = np.array([[0.0, 0.0, 1.0], [1.0, 0.0, 0.0], [0.0, 1.0, 0.0], [0.5, 0.5, 0.0]], dtype=np.float32)


def vec3_list(rows):
    return [V(*map(float, row)) for row in rows]


def bound_store(GL, target, binding):
    """The bytes of the buffer object bound to `target` after bind()."""
    assert GL.glGetIntegerv(binding) != 0
    size = int(GL.glGetBufferParameteriv(target, GL.GL_BUFFER_SIZE))
    return bytes(GL.glGetBufferSubData(target, 0, size)) if size else b""


def vertex_records(GL, buffer):
    buffer.bind()
    try:
        return bound_store(GL, GL.GL_ARRAY_BUFFER, GL.GL_ARRAY_BUFFER_BINDING)
    finally:
        buffer.unbind()


def index_records(GL, buffer):
    buffer.bind()
    try:
        return np.frombuffer(bound_store(GL, GL.GL_ELEMENT_ARRAY_BUFFER, GL.GL_ELEMENT_ARRAY_BUFFER_BINDING),
                             dtype=np.uint32)
    finally:
        buffer.unbind()


def expected_records(positions, color=None, vectors=None):
    columns = [positions.astype(np.float32)]
    if color is not None:
        columns.append(np.tile(np.float32(color), (len(positions), 1)))
    if vectors is not None:
        columns.append(vectors[: len(positions)].astype(np.float32))
    return np.hstack(columns).tobytes()


def padded(rows, width=5):
    """The rows as columns 1..3 of a wider float32 array: a strided, offset view."""
    wide = np.zeros((len(rows), width), dtype=np.float32)
    wide[:, 1:4] = rows
    return wide[:, 1:4]


def unaligned(rows):
    raw = bytearray(rows.astype(np.float32).nbytes + 1)
    view = np.frombuffer(raw, dtype=np.float32, count=rows.size, offset=1).reshape(rows.shape)
    view[...] = rows
    return view


# Each layout gives the same four positions.
LAYOUTS = {
    "contiguous": lambda rows: rows.copy(),
    "float64": lambda rows: rows.astype(np.float64),
    "columns apart": padded,
    "every other row": lambda rows: np.repeat(rows, 2, axis=0)[::2],
    "rows reversed": lambda rows: rows[::-1].copy()[::-1],
    "fortran order": np.asfortranarray,
    "little endian": lambda rows: rows.astype("<f4"),
    "big endian": lambda rows: rows.astype(">f4"),
    "big endian float64": lambda rows: rows.astype(">f8"),
    "unaligned": unaligned,
    "float64 transposed": lambda rows: np.ascontiguousarray(rows.T, dtype=np.float64).T,
}


@pytest.mark.parametrize("layout", LAYOUTS.values(), ids=LAYOUTS.keys())
def test_every_readable_layout_uploads_the_records_of_the_list_form(gl, layout):
    listed = [
        tspy.Buffer(vec3_list(POSITIONS)),
        tspy.Buffer(vec3_list(POSITIONS), V(*COLOR)),
        tspy.Buffer(vec3_list(POSITIONS), vec3_list(VECTORS), V(*COLOR)),
    ]
    arrays = [
        tspy.Buffer(layout(POSITIONS)),
        tspy.Buffer(layout(POSITIONS), V(*COLOR)),
        tspy.Buffer(layout(POSITIONS), layout(VECTORS), V(*COLOR)),
    ]
    expected = [expected_records(POSITIONS), expected_records(POSITIONS, COLOR),
                expected_records(POSITIONS, COLOR, VECTORS)]
    for from_list, from_array, records in zip(listed, arrays, expected):
        assert from_array.vertices_number() == from_list.vertices_number() == len(POSITIONS)
        assert vertex_records(gl, from_list) == records
        assert vertex_records(gl, from_array) == records


def test_array_buffer_sets_the_layout_of_the_list_form(gl):
    buffer = tspy.Buffer(POSITIONS, VECTORS, V(*COLOR))
    buffer.bind()
    buffer.enable_vertex_attribs()
    try:
        layout = [(location,
                   gl.glGetVertexAttribiv(location, gl.GL_VERTEX_ATTRIB_ARRAY_STRIDE),
                   gl.glGetVertexAttribPointerv(location, gl.GL_VERTEX_ATTRIB_ARRAY_POINTER))
                  for location in (0, 3, 6)]
    finally:
        buffer.disable_vertex_attribs()
        buffer.unbind()
    assert [(location, int(np.ravel(stride)[0]), int(offset)) for location, stride, offset in layout] == [
        (0, 36, 0), (3, 36, 12), (6, 36, 24)]


def test_surplus_vectors_are_ignored_and_too_few_refused(gl):
    buffer = tspy.Buffer(POSITIONS[:2], VECTORS, V(*COLOR))
    assert vertex_records(gl, buffer) == expected_records(POSITIONS[:2], COLOR, VECTORS)
    with pytest.raises(ValueError, match=r"^Buffer\(\) needs a vector for every vertex: got 2 vectors for 4 vertices$"):
        tspy.Buffer(POSITIONS, VECTORS[:2], V(*COLOR))


def test_empty_array_gives_an_empty_buffer(gl):
    buffer = tspy.Buffer(np.zeros((0, 3), dtype=np.float32), V(*COLOR))
    assert buffer.vertices_number() == 0
    assert vertex_records(gl, buffer) == b""


@pytest.mark.parametrize(
    "value",
    [b"\x00" * 12, "abc", [[0.0, 0.0, 0.0]], (1.0, 2.0, 3.0), bytearray(12)],
    ids=["bytes", "str", "list of lists", "tuple of floats", "bytearray"],
)
def test_inputs_the_list_forms_refused_are_still_type_errors(engine, value):
    with pytest.raises(TypeError):
        tspy.Buffer(value)
    with pytest.raises(TypeError):
        tspy.Buffer(value, V(*COLOR))
    with pytest.raises(TypeError):
        tspy.BuiltinObjects.triangle(value, V(*COLOR))


def test_bytes_fail_in_the_binding_layer_like_before(engine):
    with pytest.raises(TypeError, match="incompatible constructor arguments"):
        tspy.Buffer(b"\x00" * 12)
    with pytest.raises(TypeError, match="incompatible function arguments"):
        tspy.Buffer(vec3_list(POSITIONS)).add_index_buffer(b"\x00\x01")


SHAPE = r"must be an array of shape \(N, 3\), got shape "
ITEMS = r"must have float32 items \(float64 is converted\), got items of format "
VERTEX_ERRORS = {
    "1-D": (np.zeros(3, dtype=np.float32), ValueError, SHAPE + r"\(3,\)$"),
    "4 columns": (np.zeros((4, 4), dtype=np.float32), ValueError, SHAPE + r"\(4, 4\)$"),
    "3-D": (np.zeros((2, 4, 3), dtype=np.float32), ValueError, SHAPE + r"\(2, 4, 3\)$"),
    "array.array": (array.array("f", [0.0] * 9), ValueError, SHAPE + r"\(9,\)$"),
    "int32": (np.zeros((4, 3), dtype=np.int32), TypeError, ITEMS + "'i'$"),
    "float16": (np.zeros((4, 3), dtype=np.float16), TypeError, ITEMS + "'e'$"),
    "complex": (np.zeros((4, 3), dtype=np.complex64), TypeError, ITEMS + "'Zf'$"),
    "objects": (np.full((4, 3), 0.5, dtype=object), TypeError, ITEMS + "'O'$"),
}


@pytest.mark.parametrize("value, error, message", VERTEX_ERRORS.values(), ids=VERTEX_ERRORS.keys())
def test_wrong_arrays_name_what_was_expected(engine, value, error, message):
    with pytest.raises(error, match=r"^Buffer\(\): vertices " + message):
        tspy.Buffer(value, V(*COLOR))
    with pytest.raises(error, match=r"^Buffer\(\): vectors " + message):
        tspy.Buffer(POSITIONS, value, V(*COLOR))
    with pytest.raises(error, match=r"^BuiltinObjects.point_cloud\(\): positions " + message):
        tspy.BuiltinObjects.point_cloud(value, V(*COLOR))


INDEX_LAYOUTS = {
    "uint32": lambda values: np.array(values, dtype=np.uint32),
    "int64": lambda values: np.array(values, dtype=np.int64),
    "int8": lambda values: np.array(values, dtype=np.int8),
    "uint16 big endian": lambda values: np.array(values, dtype=">u2"),
    "every other uint32": lambda values: np.repeat(np.array(values, dtype=np.uint32), 2)[::2],
    "reversed": lambda values: np.array(values[::-1], dtype=np.uint32)[::-1],
    "array.array": lambda values: array.array("I", values),
    "memoryview of uint64": lambda values: memoryview(np.array(values, dtype=np.uint64)),
}


@pytest.mark.parametrize("layout", INDEX_LAYOUTS.values(), ids=INDEX_LAYOUTS.keys())
def test_index_arrays_upload_the_indices_of_the_list_form(gl, layout):
    values = [0, 1, 2, 0, 2, 3, 3]
    buffer = tspy.Buffer(POSITIONS, V(*COLOR))
    buffer.add_index_buffer(layout(values))
    assert buffer.have_idx_buffer()
    assert buffer.indices_number() == len(values)
    assert index_records(gl, buffer).tolist() == values


def test_empty_index_array_marks_the_buffer_indexed(gl):
    buffer = tspy.Buffer(POSITIONS)
    buffer.add_index_buffer(np.zeros(0, dtype=np.uint32))
    assert buffer.have_idx_buffer()
    assert buffer.indices_number() == 0


INDEX_ERRORS = [
    (np.array([0, 4], dtype=np.uint32), ValueError,
     r"^index 4 at position 1 is out of range for a buffer of 4 vertices$"),
    (np.array([0, 1, 9], dtype=np.int16), ValueError,
     r"^index 9 at position 2 is out of range for a buffer of 4 vertices$"),
    (np.array([1, -1], dtype=np.int64), ValueError,
     r"^index -1 at position 1 does not fit in an unsigned 32-bit integer$"),
    (np.array([2**32], dtype=np.uint64), ValueError,
     r"^index 4294967296 at position 0 does not fit in an unsigned 32-bit integer$"),
    (np.zeros((2, 3), dtype=np.uint32), ValueError,
     r"^add_index_buffer\(\): indices must be a one-dimensional array, got shape \(2, 3\)$"),
    (np.array([0.0, 1.0]), TypeError,
     r"^add_index_buffer\(\): indices must have unsigned 32-bit integer items \(other integer types are "
     r"converted when every value fits\), got items of format 'd'$"),
    (np.array([True, False]), TypeError, r"got items of format '\?'"),
]


@pytest.mark.parametrize("value, error, message", INDEX_ERRORS,
                         ids=["past the end", "int16 past the end", "negative", "too large", "2-D", "float",
                              "bool"])
def test_wrong_index_arrays_are_refused_and_change_nothing(gl, value, error, message):
    buffer = tspy.Buffer(POSITIONS)
    buffer.add_index_buffer([3, 2, 1])
    with pytest.raises(error, match=message):
        buffer.add_index_buffer(value)
    assert buffer.indices_number() == 3
    assert index_records(gl, buffer).tolist() == [3, 2, 1]


def render(gl, obj):
    """The object drawn alone, seen from z = -3 looking along +z."""
    frame = tspy.Frame()
    scene = tspy.Scene()
    scene.set_camera(tspy.Camera(V(0.0, 0.0, -3.0), V(0.0, 0.0, 1.0), V(0.0, 1.0, 0.0)))
    scene.add_object(obj)
    frame.add_scene(scene)
    frame.resize(SURFACE_SIZE, SURFACE_SIZE)
    frame.draw()
    return read_pixels(gl)


FACTORIES = {
    "triangle": (tspy.BuiltinObjects.triangle, POSITIONS[:3]),
    "quad": (tspy.BuiltinObjects.quad, POSITIONS),
    "point_cloud": (tspy.BuiltinObjects.point_cloud, POSITIONS),
}


@pytest.mark.parametrize("factory, positions", FACTORIES.values(), ids=FACTORIES.keys())
def test_factories_draw_the_same_picture_from_an_array(gl, factory, positions):
    # The drawing style and the index list show in the picture: points, a
    # triangle and two triangles cover different pixels.
    from_list = render(gl, factory(vec3_list(positions), V(*COLOR)))
    from_array = render(gl, factory(padded(positions).astype(np.float64), V(*COLOR)))
    drawn = (from_list[..., :3] != 0).any(axis=-1)
    assert drawn.sum() > 0
    assert (np.abs(from_list[drawn][:, :3].astype(int) - [64, 128, 255]) <= 1).all()
    assert np.array_equal(from_array, from_list)


def test_factories_take_keywords_and_a_program(engine):
    program = tspy.ShaderProg.create_default()
    for name, (factory, positions) in FACTORIES.items():
        argument = "positions" if name == "point_cloud" else "vertices"
        obj = factory(**{argument: positions, "color": V(*COLOR), "shader_prog": program})
        assert isinstance(obj, tspy.Object)


def test_quad_from_an_array_needs_four_corners(engine):
    with pytest.raises(ValueError, match=r"^index 3 at position 5 is out of range for a buffer of 3 vertices$"):
        tspy.BuiltinObjects.quad(POSITIONS[:3], V(*COLOR))
