"""Buffer: vertex layouts, index lists and GL object lifetime, observed through
the real context's bindings, attribute state and buffer contents."""

import pytest
import tspy

from helpers import get_int
from gl_probe import buffer_bytes, buffer_names, collect, floats, no_new_objects, uints

V = tspy.Vec3

POSITIONS = [V(1, 2, 3), V(4, 5, 6), V(7, 8, 9)]
VECTORS = [V(-1, -2, -3), V(-4, -5, -6), V(-7, -8, -9)]
COLOR = V(0.5, 0.25, 0.125)
C = (0.5, 0.25, 0.125)

LAYOUT_LOCATIONS = (0, 3, 6)

# constructor arguments, stride, {location: byte offset}, expected vertex data
LAYOUTS = {
    "position": ((POSITIONS,), 12, {0: 0}, floats(1, 2, 3, 4, 5, 6, 7, 8, 9)),
    "position+colour": ((POSITIONS, COLOR), 24, {0: 0, 3: 12}, floats(1, 2, 3, *C, 4, 5, 6, *C, 7, 8, 9, *C)),
    "position+colour+vector": (
        (POSITIONS, VECTORS, COLOR), 36, {0: 0, 3: 12, 6: 24},
        floats(1, 2, 3, *C, -1, -2, -3, 4, 5, 6, *C, -4, -5, -6, 7, 8, 9, *C, -7, -8, -9)),
}


def attrib(GL, location, pname):
    return int(GL.glGetVertexAttribiv(location, pname)[0])


def attrib_offset(GL, location):
    pointer = GL.glGetVertexAttribPointerv(location, GL.GL_VERTEX_ATTRIB_ARRAY_POINTER)
    return int(pointer or 0)


@pytest.mark.parametrize("args, stride, offsets, data", LAYOUTS.values(), ids=LAYOUTS.keys())
def test_layout_and_vertex_data(gl, args, stride, offsets, data):
    buffer = tspy.Buffer(*args)
    assert (buffer.vertices_number(), buffer.have_idx_buffer(), buffer.indices_number()) == (3, False, 0)
    # Construction leaves nothing bound.
    assert [get_int(gl, name) for name in (gl.GL_VERTEX_ARRAY_BINDING, gl.GL_ARRAY_BUFFER_BINDING)] == [0, 0]

    buffer.bind()
    vao, vbo = get_int(gl, gl.GL_VERTEX_ARRAY_BINDING), get_int(gl, gl.GL_ARRAY_BUFFER_BINDING)
    assert vao != 0 and vbo != 0
    assert get_int(gl, gl.GL_ELEMENT_ARRAY_BUFFER_BINDING) == 0
    assert int(gl.glGetBufferParameteriv(gl.GL_ARRAY_BUFFER, gl.GL_BUFFER_SIZE)) == len(data)
    assert int(gl.glGetBufferParameteriv(gl.GL_ARRAY_BUFFER, gl.GL_BUFFER_USAGE)) == gl.GL_STATIC_DRAW
    assert buffer_bytes(gl, vbo) == data

    buffer.enable_vertex_attribs()
    for location in LAYOUT_LOCATIONS:
        enabled = attrib(gl, location, gl.GL_VERTEX_ATTRIB_ARRAY_ENABLED)
        assert enabled == (location in offsets), location
        if location not in offsets:
            continue
        assert attrib(gl, location, gl.GL_VERTEX_ATTRIB_ARRAY_SIZE) == 3
        assert attrib(gl, location, gl.GL_VERTEX_ATTRIB_ARRAY_TYPE) == gl.GL_FLOAT
        assert attrib(gl, location, gl.GL_VERTEX_ATTRIB_ARRAY_NORMALIZED) == 0
        assert attrib(gl, location, gl.GL_VERTEX_ATTRIB_ARRAY_STRIDE) == stride
        assert attrib(gl, location, gl.GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING) == vbo
        assert attrib_offset(gl, location) == offsets[location]

    buffer.disable_vertex_attribs()
    assert [attrib(gl, loc, gl.GL_VERTEX_ATTRIB_ARRAY_ENABLED) for loc in LAYOUT_LOCATIONS] == [0, 0, 0]
    buffer.unbind()
    assert [get_int(gl, name) for name in (gl.GL_VERTEX_ARRAY_BINDING, gl.GL_ARRAY_BUFFER_BINDING)] == [0, 0]


@pytest.mark.parametrize("args", [([],), ([], COLOR), ([], [], COLOR), ([], VECTORS, COLOR)],
                         ids=["position", "colour", "vector", "vector-surplus"])
def test_empty_buffer_has_an_empty_store(gl, args):
    buffer = tspy.Buffer(*args)
    _, vbo, _ = buffer_names(gl, buffer)
    assert buffer.vertices_number() == 0
    assert gl.glIsBuffer(vbo)
    assert buffer_bytes(gl, vbo) == b""


def test_surplus_vectors_are_ignored(gl):
    buffer = tspy.Buffer(POSITIONS[:2], VECTORS, COLOR)
    _, vbo, _ = buffer_names(gl, buffer)
    assert buffer.vertices_number() == 2
    assert buffer_bytes(gl, vbo) == floats(1, 2, 3, *C, -1, -2, -3, 4, 5, 6, *C, -4, -5, -6)


@pytest.mark.parametrize("vertices, vectors", [(3, 2), (1, 0)])
def test_fewer_vectors_than_vertices_are_refused(gl, vertices, vectors):
    with pytest.raises(ValueError) as error:
        tspy.Buffer(POSITIONS[:vertices], VECTORS[:vectors], COLOR)
    assert str(error.value) == (f"Buffer() needs a vector for every vertex: got {vectors} vectors for "
                                f"{vertices} vertices")
    assert get_int(gl, gl.GL_ARRAY_BUFFER_BINDING) == 0


@pytest.mark.parametrize("indices", [[0, 1, 2, 2, 1, 0], [2], []], ids=["six", "one", "empty"])
def test_index_buffer(gl, indices):
    buffer = tspy.Buffer(POSITIONS, COLOR)
    buffer.add_index_buffer(indices)
    assert (buffer.have_idx_buffer(), buffer.indices_number()) == (True, len(indices))
    # The vertex array is left alone: the element buffer joins it through bind, or the next draw.
    assert get_int(gl, gl.GL_ELEMENT_ARRAY_BUFFER_BINDING) == 0

    buffer.bind()
    ibo = get_int(gl, gl.GL_ELEMENT_ARRAY_BUFFER_BINDING)
    assert ibo != 0
    assert buffer_bytes(gl, ibo) == uints(*indices)
    vao = get_int(gl, gl.GL_VERTEX_ARRAY_BINDING)
    buffer.unbind()
    assert get_int(gl, gl.GL_VERTEX_ARRAY_BINDING) == 0
    # unbind takes the element buffer out of the vertex array again.
    gl.glBindVertexArray(vao)
    assert get_int(gl, gl.GL_ELEMENT_ARRAY_BUFFER_BINDING) == 0
    gl.glBindVertexArray(0)


def test_second_index_list_replaces_and_deletes_the_first(gl):
    buffer = tspy.Buffer(POSITIONS)
    buffer.add_index_buffer([0, 1, 2, 0])
    _, _, first = buffer_names(gl, buffer)
    buffer.add_index_buffer([2, 1])
    _, _, second = buffer_names(gl, buffer)
    assert buffer.indices_number() == 2
    assert second not in (0, first)
    assert not gl.glIsBuffer(first)
    assert buffer_bytes(gl, second) == uints(2, 1)


# indices, exception, message (None: the binding layer's own conversion error)
BAD_INDICES = {
    "past-count": ([0, 3, 5], ValueError, "index 3 at position 1 is out of range for a buffer of 3 vertices"),
    "largest-uint": ([4294967295], ValueError,
                     "index 4294967295 at position 0 is out of range for a buffer of 3 vertices"),
    "negative": ([-1], TypeError, None),
    "fraction": ([1.5], TypeError, None),
    "too-large": ([0, 4294967296], TypeError, None),
    "str": ("012", TypeError, None),
}


@pytest.mark.parametrize("previous", [None, [2, 1, 0]], ids=["no-index-list", "index-list"])
@pytest.mark.parametrize("indices, exception, message", BAD_INDICES.values(), ids=BAD_INDICES.keys())
def test_bad_index_lists_change_nothing(gl, previous, indices, exception, message):
    buffer = tspy.Buffer(POSITIONS)
    if previous is not None:
        buffer.add_index_buffer(previous)
    before = buffer_names(gl, buffer)

    with no_new_objects(gl, "buffer"), pytest.raises(exception) as error:
        buffer.add_index_buffer(indices)
    if message is not None:
        assert str(error.value) == message

    assert buffer_names(gl, buffer) == before
    assert (buffer.have_idx_buffer(), buffer.indices_number()) == (previous is not None, len(previous or []))
    if previous is not None:
        assert buffer_bytes(gl, before[2]) == uints(*previous)


def test_index_past_an_empty_buffer_is_refused(gl):
    buffer = tspy.Buffer([])
    with pytest.raises(ValueError, match=r"^index 0 at position 0 is out of range for a buffer of 0 vertices$"):
        buffer.add_index_buffer([0])
    assert not buffer.have_idx_buffer()


@pytest.mark.parametrize("holder", ["python", "object"])
def test_gl_objects_go_with_the_last_holder(gl, holder):
    buffer = tspy.Buffer(POSITIONS, COLOR)
    buffer.add_index_buffer([0, 1, 2])
    vao, vbo, ibo = buffer_names(gl, buffer)
    assert gl.glIsVertexArray(vao) and gl.glIsBuffer(vbo) and gl.glIsBuffer(ibo)

    owner = tspy.Object(buffer) if holder == "object" else None
    del buffer
    collect()
    alive = holder == "object"
    assert (bool(gl.glIsVertexArray(vao)), bool(gl.glIsBuffer(vbo)), bool(gl.glIsBuffer(ibo))) == (alive,) * 3

    del owner
    collect()
    assert not (gl.glIsVertexArray(vao) or gl.glIsBuffer(vbo) or gl.glIsBuffer(ibo))


def test_python_surface():
    members = ["enable_vertex_attribs", "disable_vertex_attribs", "bind", "unbind", "add_index_buffer",
               "have_idx_buffer", "vertices_number", "indices_number"]
    docs = ["Enable vertex attributes", "Disable vertex attributes", "Bind buffer", "Unbind buffer",
            "Add index buffer", "Is buffer contains index buffer", "Get number of vertivec in buffer",
            "Get number of indices in buffer"]
    own = [name for name in vars(tspy.Buffer) if not name.startswith("_")]
    # The defined members first, in their order; additions after them.
    assert own == members + ["set_attribute", "read_positions", "update", "set_vertices"]
    for name, doc in zip(members, docs):
        assert getattr(tspy.Buffer, name).__doc__.rstrip().endswith(doc)
    assert "indices" in tspy.Buffer.add_index_buffer.__doc__
