"""Matrices and vectors from Python arrays into uniforms: read back with
glGetUniformfv in GL's column order, refused with nothing uploaded, and without
changing what any value the older overloads took does."""

import array

import numpy as np
import pytest
import tspy

from helpers import SET_PATHS, SURFACE_SIZE, program_name, read_pixels
from gl_probe import buffer_bytes
from render_helpers import COLOR_FRAGMENT, make_object

Kind = tspy.Shader.ShaderType

VERTEX = "#version 420\nlayout ( location = 0 ) in vec3 pos;\nvoid main() { gl_Position = vec4(pos, 1.0); }"
FRAGMENT = """#version 420
uniform mat4 m4; uniform mat3 m3; uniform mat2 m2; uniform vec2 v2; uniform vec4 v4; uniform float f;
uniform mat4 m4s[3]; uniform mat3 m3s[2]; uniform mat2 m2s[2]; uniform vec2 v2s[3]; uniform vec4 v4s[2];
layout ( std140 ) uniform Block { vec4 block_values[4]; };
layout ( location = 0 ) out vec4 color;
void main() {
    color = m4[0] + vec4(m3[0], f) + vec4(m2[0], v2) + v4 + m4s[0][1] + m4s[1][2] + m4s[2][3]
          + vec4(m3s[0][0] + m3s[1][2], 1.0) + vec4(m2s[0][1] + m2s[1][0], v2s[0] + v2s[1] + v2s[2])
          + v4s[0] + v4s[1] + block_values[0];
}"""

# uniform name -> (components of one element, elements)
LAYOUT = {"m4": (16, 1), "m3": (9, 1), "m2": (4, 1), "v2": (2, 1), "v4": (4, 1), "f": (1, 1),
          "m4s[0]": (16, 3), "m3s[0]": (9, 2), "m2s[0]": (4, 2), "v2s[0]": (2, 3), "v4s[0]": (4, 2)}


@pytest.fixture(scope="module")
def program(engine):
    return tspy.ShaderProg(tspy.Shader(VERTEX, Kind.VERTEX), tspy.Shader(FRAGMENT, Kind.FRAGMENT))


def read_back(GL, program, name):
    """Every element of a uniform (an array too) as GL keeps it, one row per element."""
    pid = program_name(GL, program)
    components, elements = LAYOUT[name]
    base = name[:-3] if name.endswith("[0]") else name
    rows = []
    for i in range(elements):
        values = np.zeros(components, np.float32)
        GL.glGetUniformfv(pid, GL.glGetUniformLocation(pid, f"{base}[{i}]" if elements > 1 else base), values)
        rows.append(values)
    return np.array(rows)


def gl_order(value, name):
    """What GL holds for a value given in mathematical order: a matrix column by column."""
    value = np.asarray(value, np.float32)
    if name.startswith("m"):
        stack = value.reshape(-1, *value.shape[-2:])
        return np.array([m.flatten(order="F") for m in stack])
    return value.reshape(-1, value.shape[-1])


def counting(shape, dtype=np.float32, start=1):
    return (np.arange(np.prod(shape), dtype=np.float64) + start).reshape(shape).astype(dtype)


def upload(program, name, value, set_uniform=SET_PATHS["set"]):
    program.bind()
    try:
        set_uniform(program.uniform_variable(name), value)
    finally:
        program.unbind()


@pytest.fixture
def cleared(gl, program):
    """Every array-taking uniform set to zeros first, so each case sees its own upload."""
    program.bind()
    for name, (components, elements) in LAYOUT.items():
        if name == "f":
            continue
        zeros = np.zeros((elements, components), np.float32)
        if components in (4, 9, 16) and not name.startswith("v"):
            order = int(round(components ** 0.5))
            zeros = zeros.reshape(elements, order, order)
        program.uniform_variable(name).set(zeros)
    program.unbind()
    return program


MATRIX = counting((4, 4))
UPLOADS = [
    pytest.param("m4", MATRIX, id="mat4-float32"),
    pytest.param("m4", MATRIX.astype(np.float64) / 3, id="mat4-float64"),
    pytest.param("m4", np.asfortranarray(MATRIX), id="mat4-fortran-order"),
    pytest.param("m4", MATRIX.T, id="mat4-transposed-view"),
    pytest.param("m4", MATRIX.astype(">f4"), id="mat4-big-endian"),
    pytest.param("m3", counting((3, 3)), id="mat3"),
    pytest.param("m3", counting((3, 3), np.float64), id="mat3-float64"),
    pytest.param("m2", counting((2, 2)), id="mat2"),
    pytest.param("v2", counting((1, 2)), id="vec2-one-row"),
    pytest.param("v4", counting((1, 4), np.float64), id="vec4-one-row"),
    pytest.param("m4s[0]", counting((3, 4, 4), np.float64), id="mat4-array"),
    pytest.param("m3s[0]", counting((2, 3, 3)), id="mat3-array"),
    pytest.param("m2s[0]", counting((2, 2, 2)), id="mat2-array"),
    pytest.param("v2s[0]", counting((3, 2)), id="vec2-array"),
    pytest.param("v4s[0]", counting((2, 4)), id="vec4-array"),
    # A square array of two vectors is read as vectors when the uniform holds vectors.
    pytest.param("v2s[0]", counting((2, 2)), id="vec2-array-two-rows"),
    pytest.param("m4s[0]", counting((1, 4, 4)), id="mat4-array-first-element"),
]


@pytest.mark.parametrize("name, value", UPLOADS)
def test_arrays_arrive_in_mathematical_order(gl, cleared, set_uniform, name, value):
    before = read_back(gl, cleared, name)
    upload(cleared, name, value, set_uniform)
    after = read_back(gl, cleared, name)
    expected = gl_order(value, name)
    np.testing.assert_array_equal(after[:len(expected)], expected)
    # Elements past the given ones keep their values.
    np.testing.assert_array_equal(after[len(expected):], before[len(expected):])


def test_an_array_and_a_mat4_with_the_same_values_upload_the_same_floats(gl, cleared, set_uniform):
    camera = tspy.Camera(tspy.Vec3(1, 2, -5))
    camera.width(80)
    camera.height(60)
    matrix = camera.model_view_projection_matrix()
    upload(cleared, "m4", matrix, set_uniform)
    from_mat4 = read_back(gl, cleared, "m4")
    upload(cleared, "m4", np.zeros((4, 4)))
    upload(cleared, "m4", np.asarray(matrix), set_uniform)  # Mat4 reads out as an array: it goes back in unchanged
    np.testing.assert_array_equal(read_back(gl, cleared, "m4"), from_mat4)
    upload(cleared, "m4", np.ascontiguousarray(matrix), set_uniform)
    np.testing.assert_array_equal(read_back(gl, cleared, "m4"), from_mat4)


SHAPE_HINT = ("set(): a float array must have shape (2, 2), (3, 3) or (4, 4) for a matrix, (N, 2, 2), (N, 3, 3) "
              "or (N, 4, 4) for an array of matrices, (2,) or (4,) for a vector, or (N, 2) or (N, 4) for an array "
              "of vectors; got shape ")
DTYPE_HINT = "set(): the array must have float32 or float64 items, got items of format "
STRIDED = ("set(): the array must be contiguous (C or Fortran order), not a strided view; "
           "numpy.ascontiguousarray() makes a contiguous copy")

REFUSALS = [
    pytest.param("m4", np.ones((3, 5)), ValueError, SHAPE_HINT + "(3, 5)", id="shape-3x5"),
    pytest.param("m4", np.ones((4, 1)), ValueError, SHAPE_HINT + "(4, 1)", id="shape-column"),
    pytest.param("m4", np.ones((1, 1)), ValueError, SHAPE_HINT + "(1, 1)", id="shape-1x1"),
    pytest.param("m4", np.ones((2, 4, 3)), ValueError, SHAPE_HINT + "(2, 4, 3)", id="shape-stack-not-square"),
    pytest.param("m4", np.ones((2, 2, 4, 4)), ValueError, SHAPE_HINT + "(2, 2, 4, 4)", id="shape-4d"),
    pytest.param("m4", np.ones((5, 5)), ValueError, SHAPE_HINT + "(5, 5)", id="shape-5x5"),
    pytest.param("m4", np.eye(4, dtype=np.int32), TypeError, DTYPE_HINT + "'i'", id="dtype-int32"),
    pytest.param("m4", np.eye(4, dtype=np.float16), TypeError, DTYPE_HINT + "'e'", id="dtype-float16"),
    pytest.param("m4", np.eye(4, dtype=bool), TypeError, DTYPE_HINT + "'?'", id="dtype-bool"),
    pytest.param("m4", np.eye(4, dtype=np.complex64), TypeError, DTYPE_HINT + "'Zf'", id="dtype-complex"),
    pytest.param("m4", np.eye(8)[::2, ::2], ValueError, STRIDED, id="strided-matrix"),
    pytest.param("m4s[0]", np.ones((6, 4, 4))[::2], ValueError, STRIDED, id="strided-stack"),
    pytest.param("m4", np.ones((3, 4, 4)), ValueError,
                 "set(): uniform [m4] holds 1 element, got 3 in an array of shape (3, 4, 4)", id="too-many-mat4"),
    pytest.param("v4s[0]", np.ones((4, 4)), ValueError,
                 "set(): uniform [v4s[0]] holds 2 elements, got 4 in an array of shape (4, 4)", id="too-many-vec4"),
    pytest.param("m4", np.ones((3, 3)), RuntimeError, "Bad uniform variable [m4] type!", id="mat3-into-mat4"),
    pytest.param("m3", np.ones((4, 4)), RuntimeError, "Bad uniform variable [m3] type!", id="mat4-into-mat3"),
    pytest.param("v2", np.ones((1, 4)), RuntimeError, "Bad uniform variable [v2] type!", id="vec4-into-vec2"),
    pytest.param("f", np.ones((4, 4)), RuntimeError, "Bad uniform variable [f] type!", id="mat4-into-float"),
    # A 0-d array never was a list or a number here: the list overloads ask its length.
    pytest.param("m4", np.array(1.0), TypeError, "len() of unsized object", id="0-d"),
    pytest.param("m4", b"\0" * 64, TypeError, None, id="bytes"),
    pytest.param("m4", [[1.0] * 4] * 4, TypeError, None, id="nested-list"),
]


def filling(name):
    """A non-zero value that fills the whole uniform, in the shape set() takes for it."""
    components, elements = LAYOUT[name]
    if name == "f":
        return 0.5
    if name.startswith("v"):
        return counting((elements, components))
    order = int(round(components ** 0.5))
    return counting((order, order) if elements == 1 else (elements, order, order))


@pytest.mark.parametrize("name, value, exception, message", REFUSALS)
def test_refused_arrays_upload_nothing(gl, cleared, set_uniform, name, value, exception, message):
    upload(cleared, name, filling(name))
    before = read_back(gl, cleared, name)
    assert before.any()
    with pytest.raises(exception) as error:
        upload(cleared, name, value, set_uniform)
    if message is not None:
        assert str(error.value) == message
    np.testing.assert_array_equal(read_back(gl, cleared, name), before)


MOVED_VERTEX = """#version 420
layout ( location = 0 ) in vec3 pos;
layout ( location = 3 ) in vec3 col;
out vec3 out_col;
uniform mat4 m;
void main() { out_col = col; gl_Position = m * vec4(pos, 1.0); }"""


@pytest.mark.parametrize("dtype", [np.float32, np.float64])
def test_a_translation_array_moves_the_picture_the_way_the_maths_says(gl, dtype):
    program = tspy.ShaderProg(tspy.Shader(MOVED_VERTEX, Kind.VERTEX), tspy.Shader(COLOR_FRAGMENT, Kind.FRAGMENT))
    triangle = make_object([(-0.25, -0.25, 0.0), (0.25, -0.25, 0.0), (0.0, 0.25, 0.0)], (0.0, 1.0, 0.0), program)
    translation = np.identity(4, dtype)
    translation[:3, 3] = (0.5, -0.25, 0.0)  # x' = x + 0.5, y' = y - 0.25, acting on column vectors
    upload(program, "m", translation)
    triangle.draw()
    pixels = read_pixels(gl)
    half = SURFACE_SIZE // 2
    # Clip space -1..1 spans the surface: +0.5 is a quarter of it to the right, -0.25 an eighth down.
    moved_centre = (half + SURFACE_SIZE // 4, half - SURFACE_SIZE // 8 - 2)
    assert tuple(pixels[moved_centre[1], moved_centre[0], :3]) == (0, 255, 0)
    assert tuple(pixels[half - 2, half, :3]) == (0, 0, 0)  # where it was drawn without the translation
    assert pixels[:, :half - 4, :3].max() == 0  # nothing left of the old centre line


# Values the overloads before the array one take, and what they did with them
# before that overload existed: the uniform and the outcome (read back, block
# bytes, or the error).
def block_upload(*values, dtype=np.float32):
    return np.array(values, dtype).tobytes()


OLDER_OVERLOADS = [
    pytest.param("Block", [], b"", id="empty-list-is-an-empty-block"),
    pytest.param("Block", np.zeros((0, 4, 4)), b"", id="empty-stack-is-an-empty-block"),
    pytest.param("Block", np.zeros(0), b"", id="empty-array-is-an-empty-block"),
    pytest.param("Block", np.array([1.5, 2.5]), block_upload(1.5, 2.5), id="float64-row-is-a-float-block"),
    # float32 items are no Python floats: the int list overload, registered first, takes them.
    pytest.param("Block", np.array([1.5, 2.5], np.float32), block_upload(1, 2, dtype=np.int32),
                 id="float32-row-is-an-int-block"),
    pytest.param("Block", np.array([1, 2]), block_upload(1, 2, dtype=np.int32), id="int-row-is-an-int-block"),
    pytest.param("Block", array.array("f", [1.5]), block_upload(1.5), id="array-module-row"),
    pytest.param("Block", memoryview(np.array([1.5], np.float32)), block_upload(1.5), id="memoryview-row"),
    pytest.param("Block", bytearray(b"ab"), block_upload(97, 98, dtype=np.int32), id="bytearray-is-an-int-block"),
    pytest.param("v4", np.array([1.0, 2.0, 3.0, 4.0]),
                 (RuntimeError, "Uniform [v4] is not a uniform block! An array of numbers sets a uniform block; "
                                "for this uniform pass an array of shape (1, 4)"), id="row-into-a-plain-vec4"),
    pytest.param("f", np.float32(1.5), [[1.5]], id="numpy-float32-scalar"),
    pytest.param("f", np.float64(2.5), [[2.5]], id="numpy-float64-scalar"),
    pytest.param("f", np.array([[1.0, 2.0]])[0, 0], [[1.0]], id="numpy-item"),
    pytest.param("m4", np.float64(2.5), (RuntimeError, "Bad uniform variable [m4] type!"), id="scalar-into-mat4"),
]


@pytest.mark.parametrize("name, value, outcome", OLDER_OVERLOADS)
def test_values_the_older_overloads_take_still_reach_them(gl, cleared, set_uniform, name, value, outcome):
    program = cleared
    if name == "Block":
        upload(program, name, value, set_uniform)
        index = gl.glGetUniformBlockIndex(program_name(gl, program), "Block")
        assert buffer_bytes(gl, int(gl.glGetIntegeri_v(gl.GL_UNIFORM_BUFFER_BINDING, index))) == outcome
    elif isinstance(outcome, tuple):
        before = read_back(gl, program, name)
        with pytest.raises(outcome[0]) as error:
            upload(program, name, value, set_uniform)
        assert str(error.value) == outcome[1]
        np.testing.assert_array_equal(read_back(gl, program, name), before)
    else:
        upload(program, name, value, set_uniform)
        np.testing.assert_array_equal(read_back(gl, program, name), outcome)


@pytest.mark.parametrize("call", [
    pytest.param(lambda variable, value: variable.set(value), id="bound-method"),
    pytest.param(lambda variable, value: tspy.ShaderProg.UniformVariable.set(variable, value), id="through-the-class"),
    pytest.param(lambda variable, value: getattr(variable, "set")(*[value]), id="unpacked"),
    pytest.param(SET_PATHS["overloads"], id="overloads"),
])
@pytest.mark.parametrize("name, value, outcome", [
    pytest.param("m4", "MAT4", None, id="Mat4"),
    pytest.param("m4", MATRIX, None, id="array"),
    pytest.param("m2", "MAT4", (RuntimeError, "Bad uniform variable [m2] type!"), id="Mat4-into-mat2"),
    pytest.param("m3", MATRIX, (RuntimeError, "Bad uniform variable [m3] type!"), id="array-into-mat3"),
    pytest.param("Block", "MAT4", (RuntimeError, "Bad uniform variable [Block] type!"), id="Mat4-into-a-block"),
    pytest.param("m4", np.ones((2, 4, 4)), (ValueError, "set(): uniform [m4] holds 1 element, got 2 in an array of "
                                                        "shape (2, 4, 4)"), id="two-into-one"),
])
def test_matrices_take_the_same_way_however_set_is_called(gl, cleared, call, name, value, outcome):
    camera_matrix = tspy.Camera().model_view_projection_matrix()
    value = camera_matrix if isinstance(value, str) else value
    program = cleared
    variable = program.uniform_variable(name)
    program.bind()
    try:
        if outcome is None:
            call(variable, value)
            assert read_back(gl, program, name).tobytes() == gl_order(np.asarray(value), name).tobytes()
        else:
            with pytest.raises(outcome[0]) as error:
                call(variable, value)
            assert str(error.value) == outcome[1]
    finally:
        program.unbind()
    # Keywords are not taken, for matrices either.
    with pytest.raises(TypeError):
        variable.set(value=value)
