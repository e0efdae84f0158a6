"""ShaderProg.UniformVariable: which of the sixteen `set` overloads a Python
value reaches, the type and presence checks, and block uploads, read back from
the program and the buffers on the real context."""

import numpy as np
import pytest
import tspy

from helpers import get_int, mvp, program_name
from gl_probe import buffer_bytes, floats

V = tspy.Vec3
Kind = tspy.Shader.ShaderType

VERTEX = "#version 420\nlayout ( location = 0 ) in vec3 pos;\nvoid main() { gl_Position = vec4(pos, 1.0); }"
FRAGMENT = """#version 420
uniform float f;
uniform int i;
uniform uint u;
uniform vec2 v2;
uniform vec3 v3;
uniform vec4 v4;
uniform mat2 m2;
uniform mat3 m3;
uniform mat4 m4;
uniform sampler2D s2;
uniform samplerCube sc;
layout ( std140 ) uniform Block { vec3 block_values[3]; };
layout ( location = 0 ) out vec4 color;
void main() {
    color = vec4(f + float(i) + float(u)) + vec4(v2, v3.xy) + vec4(v3, 1.0) + v4 + vec4(m2[0], m3[1].xy)
          + m4[2] + texture(s2, vec2(0.0)) + texture(sc, vec3(1.0)) + vec4(block_values[0] + block_values[2], 0.0);
}"""

# How each uniform reads back: the GL getter and the number of components.
READBACK = {"f": ("f", 1), "i": ("i", 1), "u": ("ui", 1), "v2": ("f", 2), "v3": ("f", 3), "v4": ("f", 4),
            "m2": ("f", 4), "m3": ("f", 9), "m4": ("f", 16), "s2": ("i", 1), "sc": ("i", 1)}
DTYPES = {"f": np.float32, "i": np.int32, "ui": np.uint32}


def make_program():
    return tspy.ShaderProg(tspy.Shader(VERTEX, Kind.VERTEX), tspy.Shader(FRAGMENT, Kind.FRAGMENT))


@pytest.fixture(scope="module")
def program(engine):
    return make_program()


def read_uniform(GL, program_id, name):
    getter, count = READBACK[name]
    values = np.zeros(count, DTYPES[getter])
    getattr(GL, f"glGetUniform{getter}v")(program_id, GL.glGetUniformLocation(program_id, name), values)
    return values.tolist()


def a_camera_matrix():
    camera = tspy.Camera(V(1, 2, -5))
    camera.look_at(V(0.5, 0, 0))
    camera.width(80)
    camera.height(60)
    return camera.model_view_projection_matrix(), mvp((1, 2, -5), (0.5, 0, 0), (0, 1, 0), 80, 60)


def bad_type(name):
    return RuntimeError, f"Bad uniform variable [{name}] type!"


def not_block(name):
    return RuntimeError, f"Uniform [{name}] is not a uniform block!"


# uniform, set() arguments, expected read-back or (exception, message); message None: the binding layer's own
VALUE_CASES = {
    "float-1.0": ("f", (1.0,), [1.0]),
    "float-given-int": ("f", (1,), bad_type("f")),
    "float-count-1": ("f", (2.5, 1), [2.5]),
    "float-count-0": ("f", (2.5, 0), None),
    "float-count-2": ("f", (2.5, 2), (ValueError, "count 2 would read past the single value given: use a count "
                                                  "of 0 or 1")),
    "float-list": ("f", ([3.5],), not_block("f")),
    "float-empty-list": ("f", ([],), not_block("f")),
    "float-None": ("f", (None,), (TypeError, None)),
    "float-str": ("f", ("1.0",), (TypeError, None)),
    "int": ("i", (7,), [7]),
    "int-given-float": ("i", (7.0,), bad_type("i")),
    "int-count-1": ("i", (-3, 1), [-3]),
    "int-count-3": ("i", (4, 3), (ValueError, "count 3 would read past the single value given: use a count "
                                              "of 0 or 1")),
    "int-negative-count": ("i", (4, -1), (TypeError, None)),
    "int-list": ("i", ([5],), not_block("i")),
    "uint-count-above-int": ("u", (2**31 + 5, 1), [2**31 + 5]),
    "uint-count-small-value": ("u", (5, 1), bad_type("u")),
    "uint-plain": ("u", (5,), bad_type("u")),
    # Past 32 bits only the converting pass's float overload takes the value.
    "uint-too-large": ("u", (2**32, 1), bad_type("u")),
    "vec3": ("v3", (V(1, 2, 3),), [1, 2, 3]),
    "vec3-given-float": ("v3", (1.0,), bad_type("v3")),
    "vec3-tuple": ("v3", ((1.0, 2.0, 3.0),), not_block("v3")),
    "vec2-given-vec3": ("v2", (V(1, 2, 3),), bad_type("v2")),
    "vec4-given-vec3": ("v4", (V(1, 2, 3),), bad_type("v4")),
    "sampler2D": ("s2", (3,), [3]),
    "samplerCube": ("sc", (4,), [4]),
    "sampler-count": ("s2", (5, 1), bad_type("s2")),
    "mat4": ("m4", ("MAT4",), "MAT4"),
    "mat4-given-float": ("m4", (1.0,), bad_type("m4")),
    "mat2-given-mat4": ("m2", ("MAT4",), bad_type("m2")),
    "mat3-given-mat4": ("m3", ("MAT4",), bad_type("m3")),
}


@pytest.mark.parametrize("name, args, expected", VALUE_CASES.values(), ids=VALUE_CASES.keys())
def test_value_overloads(gl, program, set_uniform, name, args, expected):
    matrix, matrix_expected = a_camera_matrix()
    args = tuple(matrix if arg == "MAT4" else arg for arg in args)
    program_id = program_name(gl, program)
    variable = program.uniform_variable(name)
    program.bind()
    before = read_uniform(gl, program_id, name)
    if isinstance(expected, tuple):
        exception, message = expected
        with pytest.raises(exception) as error:
            set_uniform(variable, *args)
        if message is not None:
            assert str(error.value) == message
        assert read_uniform(gl, program_id, name) == before
    else:
        set_uniform(variable, *args)
        after = read_uniform(gl, program_id, name)
        if expected is None:
            assert after == before
        elif expected == "MAT4":
            # GL keeps the matrix column by column, as it was given.
            np.testing.assert_allclose(after, matrix_expected.flatten(order="F"), rtol=1e-5, atol=1e-6)
        else:
            assert after == pytest.approx(expected)
    program.unbind()


def test_no_keyword_names(gl, program):
    with pytest.raises(TypeError):
        program.uniform_variable("f").set(value=1.0)


GLM = "glm::{}<{}, float, (glm::qualifier)0>"
INT, FLOAT = "typing.SupportsInt | typing.SupportsIndex", "typing.SupportsFloat | typing.SupportsIndex"
# The argument types of the sixteen defined overloads, in their order, then the array overload.
OVERLOAD_ARGUMENTS = [
    f"collections.abc.Sequence[{GLM.format('vec', 2)}]", "collections.abc.Sequence[tspy.Vec3]",
    f"collections.abc.Sequence[{GLM.format('vec', 4)}]", f"collections.abc.Sequence[{INT}]",
    f"collections.abc.Sequence[{FLOAT}]", f"{INT}, arg1: {INT}", f"{INT}, arg1: {INT}", f"float, arg1: {INT}",
    "float", INT, GLM.format("vec", 2), "tspy.Vec3", GLM.format("vec", 4), GLM.format("mat", "2, 2"),
    GLM.format("mat", "3, 3"), "tspy.Mat4", "typing_extensions.Buffer",
]


def test_defined_overloads_keep_their_order_and_arrays_come_last(program):
    doc = tspy.ShaderProg.UniformVariable.set.__doc__
    signatures = [line for line in doc.splitlines() if line[:1].isdigit()]
    assert signatures == [f"{n}. set(self: tspy.ShaderProg.UniformVariable, arg0: {arguments}) -> None"
                          for n, arguments in enumerate(OVERLOAD_ARGUMENTS, 1)]


def test_set_shows_the_listing_of_pybind11s_function_of_the_overloads():
    entry = tspy.ShaderProg.UniformVariable.set
    overloads = entry.__self__
    assert overloads is not entry and overloads.__name__ == entry.__name__ == "set"
    assert entry.__doc__ == overloads.__doc__


# Calls no overload takes: pybind11's refusal, whether through the class's
# `set` or straight to pybind11's function of the overloads.
@pytest.mark.parametrize("function", [lambda: tspy.ShaderProg.UniformVariable.set,
                                      lambda: tspy.ShaderProg.UniformVariable.set.__self__], ids=["set", "overloads"])
@pytest.mark.parametrize("args", [(), (5, 1.0), ("MAT4", "MAT4")], ids=["no-arguments", "int-as-self", "Mat4-as-self"])
def test_calls_without_a_uniform_get_pybind11s_refusal(function, args):
    matrix, _ = a_camera_matrix()
    args = tuple(matrix if arg == "MAT4" else arg for arg in args)
    with pytest.raises(TypeError) as error:
        function()(*args)
    assert str(error.value).startswith("set(): incompatible function arguments. The following argument types are "
                                       "supported:\n    1. (self: tspy.ShaderProg.UniformVariable, ")


def not_block_hint(name, instead):
    return (f"Uniform [{name}] is not a uniform block! An array of numbers sets a uniform block; for this uniform "
            f"pass {instead}")


# An array of numbers reaches the block overloads on a plain uniform too (they
# come before the array one); the refusal names what that uniform takes. The
# value it names, where given, sets the uniform.
NOT_A_BLOCK = {
    "vec2-row": ("v2", np.array([1.0, 2.0]), not_block_hint("v2", "an array of shape (1, 2)"),
                 np.array([[1.0, 2.0]])),
    "vec3-row": ("v3", np.array([1.0, 2.0, 3.0]), not_block_hint("v3", "a Vec3"), V(1, 2, 3)),
    "vec4-float64-row": ("v4", np.array([1.0, 2.0, 3.0, 4.0]), not_block_hint("v4", "an array of shape (1, 4)"),
                         np.array([[1.0, 2.0, 3.0, 4.0]], np.float32)),
    "vec4-float32-row": ("v4", np.array([1.0, 2.0, 3.0, 4.0], np.float32),
                         not_block_hint("v4", "an array of shape (1, 4)"), None),
    "vec4-memoryview": ("v4", memoryview(np.array([1.0, 2.0, 3.0, 4.0], np.float32)),
                        not_block_hint("v4", "an array of shape (1, 4)"), None),
    "mat2-row": ("m2", np.arange(4.0), not_block_hint("m2", "an array of shape (2, 2)"), np.arange(4.0).reshape(2, 2)),
    "mat3-row": ("m3", np.arange(9.0), not_block_hint("m3", "an array of shape (3, 3)"), np.arange(9.0).reshape(3, 3)),
    "mat4-row": ("m4", np.arange(16.0), not_block_hint("m4", "a Mat4 or an array of shape (4, 4)"),
                 np.arange(16.0).reshape(4, 4)),
    # The engine's own words where no other value fits, and for lists.
    "float-row": ("f", np.array([1.5]), "Uniform [f] is not a uniform block!", None),
    "int-row": ("i", np.array([1, 2]), "Uniform [i] is not a uniform block!", None),
    "vec4-list": ("v4", [1.0, 2.0, 3.0, 4.0], "Uniform [v4] is not a uniform block!", None),
    "vec3-list-of-Vec3": ("v3", [V(1, 2, 3)], "Uniform [v3] is not a uniform block!", None),
}


@pytest.mark.parametrize("name, value, message, instead", NOT_A_BLOCK.values(), ids=NOT_A_BLOCK.keys())
def test_an_array_of_numbers_on_a_plain_uniform_says_what_to_pass(gl, program, set_uniform, name, value, message,
                                                                   instead):
    program_id = program_name(gl, program)
    variable = program.uniform_variable(name)
    program.bind()
    try:
        before = read_uniform(gl, program_id, name)
        with pytest.raises(RuntimeError) as error:
            set_uniform(variable, value)
        assert str(error.value) == message
        assert read_uniform(gl, program_id, name) == before
        if instead is not None:
            set_uniform(variable, instead)
            # GL keeps a matrix column by column.
            expected = np.asarray(instead).flatten(order="F") if name.startswith("m") else np.ravel(value)
            assert read_uniform(gl, program_id, name) == pytest.approx(expected.tolist())
    finally:
        program.unbind()


@pytest.mark.parametrize("current", ["own", "other"])
def test_camera_matrix_lands_in_the_current_programs_mvp(gl, current):
    programs = {"own": tspy.ShaderProg.create_default(), "other": tspy.ShaderProg.create_default()}
    names = {key: program_name(gl, program) for key, program in programs.items()}
    matrix, expected = a_camera_matrix()

    def read_mvp(key):
        values = np.zeros(16, np.float32)
        gl.glGetUniformfv(names[key], gl.glGetUniformLocation(names[key], "mvp"), values)
        return values

    programs[current].bind()
    programs["own"].uniform_variable("mvp").set(matrix)
    programs[current].unbind()
    # GL keeps the matrix column by column, as it was given.
    np.testing.assert_allclose(read_mvp(current), expected.flatten(order="F"), rtol=1e-5, atol=1e-6)
    if current == "other":
        assert not read_mvp("own").any()


# ---------------------------------------------------------------- block uploads

def block_state(GL, program_id):
    """(binding point of Block, buffer at that indexed binding, generic GL_UNIFORM_BUFFER binding)."""
    index = GL.glGetUniformBlockIndex(program_id, "Block")
    binding = np.zeros(1, np.int32)
    GL.glGetActiveUniformBlockiv(program_id, index, GL.GL_UNIFORM_BLOCK_BINDING, binding)
    return index, int(binding[0]), int(GL.glGetIntegeri_v(GL.GL_UNIFORM_BUFFER_BINDING, index)), \
        get_int(GL, GL.GL_UNIFORM_BUFFER_BINDING)


BLOCK_LISTS = {
    "three-vec3": ([V(1, 2, 3), V(4, 5, 6), V(7, 8, 9)], floats(*range(1, 10))),
    "empty": ([], b""),
    "ints": ([1, -2, 3], np.array([1, -2, 3], np.int32).tobytes()),
    "floats": ([1.5, 2.0], floats(1.5, 2.0)),
    "mixed-numbers": ([1, 2.5], floats(1.0, 2.5)),
    "int-tuple": ((4, 5), np.array([4, 5], np.int32).tobytes()),
}


@pytest.mark.parametrize("values, data", BLOCK_LISTS.values(), ids=BLOCK_LISTS.keys())
def test_block_upload(gl, values, data):
    program = make_program()
    program_id = program_name(gl, program)
    # No program needs to be current: the binding is set on the program itself.
    program.uniform_variable("Block").set(values)
    index, binding, buffer, current = block_state(gl, program_id)
    assert binding == index
    assert buffer != 0 and gl.glIsBuffer(buffer)
    assert current == buffer
    assert buffer_bytes(gl, buffer) == data
    gl.glBindBuffer(gl.GL_UNIFORM_BUFFER, buffer)
    assert int(gl.glGetBufferParameteriv(gl.GL_UNIFORM_BUFFER, gl.GL_BUFFER_SIZE)) == len(data)
    assert int(gl.glGetBufferParameteriv(gl.GL_UNIFORM_BUFFER, gl.GL_BUFFER_USAGE)) == gl.GL_DYNAMIC_DRAW
    gl.glBindBuffer(gl.GL_UNIFORM_BUFFER, 0)


def test_block_upload_replaces_the_whole_store(gl):
    program = make_program()
    block = program.uniform_variable("Block")
    block.set([V(1, 2, 3), V(4, 5, 6), V(7, 8, 9)])
    block.set([2.0])
    _, _, buffer, _ = block_state(gl, program_name(gl, program))
    assert buffer_bytes(gl, buffer) == floats(2.0)


BLOCK_VALUE_CASES = {
    "member-type": ((V(1, 2, 3),), "Uniform [Block] not present!"),
    "other-type": ((1.0,), "Bad uniform variable [Block] type!"),
    "int": ((1,), "Bad uniform variable [Block] type!"),
}


@pytest.mark.parametrize("args, message", BLOCK_VALUE_CASES.values(), ids=BLOCK_VALUE_CASES.keys())
def test_value_on_a_block_is_refused(gl, args, message):
    program = make_program()
    block = program.uniform_variable("Block")
    block.set([4.0])
    before = block_state(gl, program_name(gl, program))
    program.bind()
    with pytest.raises(RuntimeError) as error:
        block.set(*args)
    program.unbind()
    assert str(error.value) == message
    assert block_state(gl, program_name(gl, program)) == before
    assert buffer_bytes(gl, before[2]) == floats(4.0)


def test_block_upload_on_a_plain_variable_touches_no_buffer(gl, program):
    program_id = program_name(gl, program)
    probe = int(gl.glGenBuffers(1))
    gl.glBindBuffer(gl.GL_UNIFORM_BUFFER, probe)
    gl.glBufferData(gl.GL_UNIFORM_BUFFER, 4, floats(9.0), gl.GL_STATIC_DRAW)
    gl.glBindBufferBase(gl.GL_UNIFORM_BUFFER, 0, probe)
    gl.glBindBuffer(gl.GL_UNIFORM_BUFFER, probe)
    before = block_state(gl, program_id)
    try:
        with pytest.raises(RuntimeError, match=r"^Uniform \[f\] is not a uniform block!$"):
            program.uniform_variable("f").set([V(1, 2, 3)])
        assert block_state(gl, program_id) == before
        assert int(gl.glGetIntegeri_v(gl.GL_UNIFORM_BUFFER_BINDING, 0)) == probe
        assert buffer_bytes(gl, probe) == floats(9.0)
    finally:
        gl.glBindBufferBase(gl.GL_UNIFORM_BUFFER, 0, 0)
        gl.glBindBuffer(gl.GL_UNIFORM_BUFFER, 0)
        gl.glDeleteBuffers(1, [probe])
