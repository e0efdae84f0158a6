"""Attributes of the caller's own (Buffer.set_attribute): each vertex's value
reaches the shader (by pixels), beside the buffer's own layout and through
both draw paths; wrong arrays and locations are refused with nothing changed;
and Buffer.read_positions gives back what was uploaded."""

import numpy as np
import pytest
import tspy

from helpers import read_pixels
from render_helpers import V, engine_frame_scene

Kind = tspy.Shader.ShaderType

# Two quads over the whole surface, left and right: each takes the value of
# location 5 (times location 1, plus the buffer's colour) flat from its
# triangles' provoking (last) vertex.
QUAD = np.array([(-1, -1, 0), (0, -1, 0), (0, 1, 0), (-1, 1, 0),
                 (0, -1, 0), (1, -1, 0), (1, 1, 0), (0, 1, 0)], dtype=np.float32)
QUAD_INDICES = np.array([0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7], dtype=np.uint32)

VERTEX = """#version 420
layout ( location = 0 ) in vec3 pos;
layout ( location = 3 ) in vec3 col;
layout ( location = 5 ) in vec4 extra;
layout ( location = 1 ) in float weight;
flat out vec4 value;
void main()
{
   value = vec4(extra.rgb * weight + col, 1.0);
   gl_Position = vec4(pos, 1.0);
}"""

FRAGMENT = """#version 420
flat in vec4 value;
layout ( location = 0 ) out vec4 color;
void main() { color = value; }"""


@pytest.fixture(scope="module")
def attribute_program(engine):
    return tspy.ShaderProg(vertex_shader=tspy.Shader(VERTEX, Kind.VERTEX),
                           fragment_shader=tspy.Shader(FRAGMENT, Kind.FRAGMENT))


def quad_buffer(extra, weight):
    buffer = tspy.Buffer(QUAD, V(0, 0, 0))
    buffer.add_index_buffer(QUAD_INDICES)
    buffer.set_attribute(5, extra)
    buffer.set_attribute(1, weight)
    return buffer


LEFT = (1, 0.2, 0.4, 1)
RIGHT = (0, 0.8, 0.4, 1)
EXTRA = np.array([LEFT] * 4 + [RIGHT] * 4, dtype=np.float32)


@pytest.mark.parametrize("dtype", [np.float32, np.float64])
@pytest.mark.parametrize("through", ["scene", "object"])
def test_each_vertex_value_reaches_the_shader(gl, attribute_program, dtype, through):
    weight = np.array([[1.0]] * 4 + [[0.5]] * 4, dtype=dtype)
    obj = tspy.Object(quad_buffer(EXTRA.astype(dtype), weight), attribute_program)
    obj.set_drawing_style(tspy.Object.DrawingStyle.DS_triangles)
    engine, frame, scene = engine_frame_scene(obj)
    if through == "scene":
        engine.redraw()
    else:
        obj.draw()
    pixels = read_pixels(gl)
    assert tuple(pixels[32, 10, :3]) == (255, 51, 102)
    assert tuple(pixels[32, 50, :3]) == (0, 102, 51)


def test_an_attribute_set_again_replaces_the_first(gl, attribute_program):
    buffer = quad_buffer(EXTRA, np.ones((8, 1), dtype=np.float32))
    obj = tspy.Object(buffer, attribute_program)
    obj.set_drawing_style(tspy.Object.DrawingStyle.DS_triangles)
    engine, frame, scene = engine_frame_scene(obj)
    engine.redraw()
    buffer.set_attribute(5, EXTRA[::-1].copy())
    engine.redraw()
    pixels = read_pixels(gl)
    assert tuple(pixels[32, 10, :3]) == (0, 204, 102)
    assert tuple(pixels[32, 50, :3]) == (255, 51, 102)


def test_a_buffer_without_the_attribute_does_not_read_another_ones(gl, attribute_program):
    """Drawn after a buffer with location 5, a buffer without it sees the
    constant (0, 0, 0, 1) there, not the other buffer's array: only its own
    colour shows."""
    with_extra = tspy.Object(quad_buffer(EXTRA, np.ones((8, 1), dtype=np.float32)), attribute_program)
    plain_buffer = tspy.Buffer(QUAD, V(0.2, 0.2, 0.2))
    plain_buffer.add_index_buffer(QUAD_INDICES)
    plain_buffer.set_attribute(1, np.ones((8, 1), dtype=np.float32))
    plain = tspy.Object(plain_buffer, attribute_program)
    for obj in (with_extra, plain):
        obj.set_drawing_style(tspy.Object.DrawingStyle.DS_triangles)
    # The host enables the first buffer's arrays on the second's vertex array.
    engine, frame, scene = engine_frame_scene(with_extra, plain)
    engine.redraw()
    plain_buffer.bind()
    with_extra_buffer = with_extra.buffer()
    with_extra_buffer.enable_vertex_attribs()
    plain_buffer.unbind()
    engine.redraw()
    pixels = read_pixels(gl)
    assert tuple(pixels[32, 10, :3]) == (51, 51, 51)
    assert tuple(pixels[32, 50, :3]) == (51, 51, 51)


REFUSED = [
    ("location 0", 0, np.zeros((8, 2), np.float32), ValueError,
     "set_attribute(): location 0 is one of the buffer's own (0 position, 3 colour, 6 vectors)"),
    ("location 3", 3, np.zeros((8, 2), np.float32), ValueError,
     "set_attribute(): location 3 is one of the buffer's own (0 position, 3 colour, 6 vectors)"),
    ("location 6", 6, np.zeros((8, 2), np.float32), ValueError,
     "set_attribute(): location 6 is one of the buffer's own (0 position, 3 colour, 6 vectors)"),
    ("negative location", -1, np.zeros((8, 2), np.float32), ValueError, "set_attribute(): location -1 is outside"),
    ("location past the last", 99, np.zeros((8, 2), np.float32), ValueError,
     "set_attribute(): location 99 is outside"),
    ("too few rows", 2, np.zeros((7, 2), np.float32), ValueError,
     "set_attribute(): the array has 7 rows for a buffer of 8 vertices"),
    ("five components", 2, np.zeros((8, 5), np.float32), ValueError,
     "set_attribute(): the array must have shape (N, k) with k from 1 to 4, got shape (8, 5)"),
    ("one dimension", 2, np.zeros(8, np.float32), ValueError,
     "set_attribute(): the array must have shape (N, k) with k from 1 to 4, got shape (8,)"),
    ("integers", 2, np.zeros((8, 2), np.int32), TypeError,
     "set_attribute(): the array must have float32 or float64 items, got items of format 'i'"),
]


@pytest.mark.parametrize("name, location, array, error, message", REFUSED, ids=[r[0] for r in REFUSED])
def test_refusals_change_nothing(gl, attribute_program, name, location, array, error, message):
    buffer = quad_buffer(EXTRA, np.ones((8, 1), dtype=np.float32))
    obj = tspy.Object(buffer, attribute_program)
    obj.set_drawing_style(tspy.Object.DrawingStyle.DS_triangles)
    before = [gl.glGetIntegerv(gl.GL_ARRAY_BUFFER_BINDING)]
    with pytest.raises(error) as raised:
        buffer.set_attribute(location, array)
    assert str(raised.value).startswith(message)
    assert [gl.glGetIntegerv(gl.GL_ARRAY_BUFFER_BINDING)] == before
    engine, frame, scene = engine_frame_scene(obj)
    engine.redraw()
    assert tuple(read_pixels(gl)[32, 10, :3]) == (255, 51, 102)


def test_a_wrong_location_type_is_a_type_error(gl):
    with pytest.raises(TypeError):
        tspy.Buffer(QUAD).set_attribute("uv", np.zeros((8, 2), np.float32))


@pytest.mark.parametrize("make", [
    lambda p: tspy.Buffer(p),
    lambda p: tspy.Buffer(p, V(1, 0, 0)),
    lambda p: tspy.Buffer(p, p * 2, V(1, 0, 0)),
    lambda p: tspy.Buffer([V(*row) for row in p.tolist()], V(1, 0, 0)),
], ids=["positions", "with colour", "with vectors", "from a list"])
def test_read_positions_gives_back_the_positions(gl, make):
    positions = np.random.default_rng(3).normal(size=(50, 3)).astype(np.float32)
    read = make(positions).read_positions()
    assert read.dtype == np.float32 and read.shape == (50, 3)
    assert np.array_equal(read, positions)
    assert tspy.Buffer([]).read_positions().shape == (0, 3)


def test_new_vertices_drop_the_attributes_made_for_the_old_ones(gl, attribute_program):
    """set_vertices gives the buffer a new vertex count: an attribute of the old
    count would be read past its end, so it goes, and the shader sees the
    constant (0, 0, 0, 1) there until one is set for the new vertices."""
    buffer = quad_buffer(EXTRA, np.ones((8, 1), dtype=np.float32))
    obj = tspy.Object(buffer, attribute_program)
    obj.set_drawing_style(tspy.Object.DrawingStyle.DS_triangles)
    engine, frame, scene = engine_frame_scene(obj)
    engine.redraw()
    buffer.set_vertices(np.concatenate([QUAD, QUAD]), V(0.2, 0.2, 0.2))
    engine.redraw()
    pixels = read_pixels(gl)
    assert tuple(pixels[32, 10, :3]) == (51, 51, 51)
    buffer.set_attribute(5, np.concatenate([EXTRA, EXTRA]))
    buffer.set_attribute(1, np.ones((16, 1), dtype=np.float32))
    engine.redraw()
    assert tuple(read_pixels(gl)[32, 10, :3]) == (255, 102, 153)


@pytest.mark.parametrize("location, values, offset, left, right", [
    (5, np.array([LEFT[::-1]] * 4, dtype=np.float32), 4, (255, 51, 102), (255, 102, 51)),
    (1, np.array([[0.0]] * 4), 0, (0, 0, 0), (0, 204, 102)),
], ids=["4 floats, right rows", "1 float from float64, left rows"])
def test_an_update_of_an_own_attribute_shows_in_the_next_picture(gl, attribute_program, location, values, offset,
                                                                 left, right):
    buffer = quad_buffer(EXTRA, np.ones((8, 1), dtype=np.float32))
    obj = tspy.Object(buffer, attribute_program)
    obj.set_drawing_style(tspy.Object.DrawingStyle.DS_triangles)
    engine, frame, scene = engine_frame_scene(obj)
    engine.redraw()
    buffer.update(location, values, offset=offset)
    engine.redraw()
    pixels = read_pixels(gl)
    assert (tuple(pixels[32, 10, :3]), tuple(pixels[32, 50, :3])) == (left, right)


@pytest.mark.parametrize("location, values, offset, message", [
    (5, np.ones((2, 3), np.float32), 0,
     "update(): values must be an array of shape (N, 4) for the attribute at location 5, got shape (2, 3)"),
    (1, [V(1, 1, 1)], 0,
     "update(): the attribute at location 1 has shape (N, 1): give an (N, 1) float array, not a list of Vec3"),
    (5, np.ones((2, 4), np.float32), 7, "update(): 2 rows from row 7 go past the buffer's 8 vertices"),
    (2, np.ones((2, 4), np.float32), 0,
     "update(): the buffer has no attribute at location 2; its locations are 0, 3, 5, 1"),
])
def test_a_refused_update_of_an_own_attribute_changes_nothing(gl, attribute_program, location, values, offset,
                                                              message):
    buffer = quad_buffer(EXTRA, np.ones((8, 1), dtype=np.float32))
    obj = tspy.Object(buffer, attribute_program)
    obj.set_drawing_style(tspy.Object.DrawingStyle.DS_triangles)
    engine, frame, scene = engine_frame_scene(obj)
    engine.redraw()
    before = read_pixels(gl)
    with pytest.raises(ValueError) as refused:
        buffer.update(location, values, offset=offset)
    assert str(refused.value) == message
    engine.redraw()
    assert np.array_equal(read_pixels(gl), before)
