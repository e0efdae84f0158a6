"""Shader: compilation from Python strings, kinds, the compile error text and
the life of the GL shader object."""

import pytest
import tspy

from gl_probe import collect, no_new_objects
from helpers import program_name

Shader = tspy.Shader
Kind = tspy.Shader.ShaderType

PREFIX = "Troubles with compiling default shader! Message: "

VERTEX = "#version 420\nlayout ( location = 0 ) in vec3 pos;\nvoid main() { gl_Position = vec4(pos, 1.0); }"
FRAGMENT = "#version 420\nlayout ( location = 0 ) out vec4 color;\nvoid main() { color = vec4(1.0); }"
GEOMETRY = ("#version 420\nlayout ( points ) in;\nlayout ( points, max_vertices = 1 ) out;\n"
            "void main() { gl_Position = gl_in[0].gl_Position; EmitVertex(); EndPrimitive(); }")
# Enough errors for a log longer than the 999 characters the message keeps.
MANY_ERRORS = "#version 420\nvoid main() {\n" + "".join(f"  undeclared_{i} = {i};\n" for i in range(40)) + "}"


def driver_log(GL, source, gl_kind):
    """The log the driver writes for `source`, compiled without the engine."""
    shader = GL.glCreateShader(gl_kind)
    try:
        GL.glShaderSource(shader, source)
        GL.glCompileShader(shader)
        assert not GL.glGetShaderiv(shader, GL.GL_COMPILE_STATUS)
        return GL.glGetShaderInfoLog(shader).decode()
    finally:
        GL.glDeleteShader(shader)


BROKEN = {
    "syntax": ("#version 420\nvoid main() { gl_Position = ; }", Kind.VERTEX, "GL_VERTEX_SHADER"),
    "fragment-type": ("#version 420\nout vec4 color;\nvoid main() { color = vec3(1.0); }", Kind.FRAGMENT,
                      "GL_FRAGMENT_SHADER"),
    "geometry-inputs": ("#version 420\nlayout ( points ) in;\nin vec3 pos;\nvoid main() { EmitVertex(); }",
                        Kind.GEOMETRY, "GL_GEOMETRY_SHADER"),
    "long-log": (MANY_ERRORS, Kind.VERTEX, "GL_VERTEX_SHADER"),
    "text-before-nul-incomplete": ("#version 420\nvoid main() {\0 gl_Position = vec4(0.0); }", Kind.VERTEX,
                                   "GL_VERTEX_SHADER"),
}


@pytest.mark.parametrize("source, kind, gl_kind", BROKEN.values(), ids=BROKEN.keys())
def test_compile_error_carries_the_driver_log_and_leaves_no_shader(gl, source, kind, gl_kind):
    log = driver_log(gl, source.split("\0")[0], getattr(gl, gl_kind))
    with no_new_objects(gl, "shader"), pytest.raises(RuntimeError) as error:
        Shader(source, kind)
    assert str(error.value) == PREFIX + log[:999]


def test_long_log_is_cut_to_999_characters(gl):
    assert len(driver_log(gl, MANY_ERRORS, gl.GL_VERTEX_SHADER)) > 999
    with pytest.raises(RuntimeError) as error:
        Shader(MANY_ERRORS, Kind.VERTEX)
    assert len(str(error.value)) == len(PREFIX) + 999


def test_nul_ends_the_source(gl):
    shader = Shader(VERTEX + "\0 this is not GLSL {", Kind.VERTEX)
    assert gl.glGetShaderSource(shader.id()).decode() == VERTEX


KINDS = {
    "VERTEX": (Kind.VERTEX, VERTEX, "GL_VERTEX_SHADER"),
    "FRAGMENT": (Kind.FRAGMENT, FRAGMENT, "GL_FRAGMENT_SHADER"),
    "GEOMETRY": (Kind.GEOMETRY, GEOMETRY, "GL_GEOMETRY_SHADER"),
    "0": (Kind(0), VERTEX, "GL_VERTEX_SHADER"),
    "4": (Kind(4), VERTEX, "GL_VERTEX_SHADER"),
    "GL_FRAGMENT_SHADER-value": (Kind(0x8B30), VERTEX, "GL_VERTEX_SHADER"),
    "uint32-max": (Kind(0xFFFFFFFF), VERTEX, "GL_VERTEX_SHADER"),
}


@pytest.mark.parametrize("kind, source, gl_kind", KINDS.values(), ids=KINDS.keys())
def test_kind_gives_the_gl_shader_type(gl, kind, source, gl_kind):
    shader = Shader(source, kind)
    assert gl.glIsShader(shader.id())
    assert gl.glGetShaderiv(shader.id(), gl.GL_SHADER_TYPE) == getattr(gl, gl_kind)
    assert gl.glGetShaderiv(shader.id(), gl.GL_COMPILE_STATUS)


def test_same_source_gives_different_shaders(gl):
    first, second = Shader(VERTEX, Kind.VERTEX), Shader(VERTEX, Kind.VERTEX)
    assert first.id() != second.id()
    assert gl.glIsShader(first.id()) and gl.glIsShader(second.id())


@pytest.mark.parametrize("holder", ["python", "program"])
def test_shader_lives_as_long_as_its_last_holder(gl, holder):
    vertex, fragment = Shader(VERTEX, Kind.VERTEX), Shader(FRAGMENT, Kind.FRAGMENT)
    ids = [vertex.id(), fragment.id()]
    program = tspy.ShaderProg(vertex, fragment) if holder == "program" else None
    del vertex, fragment
    collect()
    assert [bool(gl.glIsShader(name)) for name in ids] == [holder == "program"] * 2

    if program is not None:
        program_id = program_name(gl, program)
        del program
        collect()
        assert not gl.glIsProgram(program_id)
    assert not any(gl.glIsShader(name) for name in ids)


def test_shader_type_enumeration():
    assert {name: int(member) for name, member in Kind.__members__.items()} == {
        "VERTEX": 1, "FRAGMENT": 2, "GEOMETRY": 3}
    assert str(Kind.GEOMETRY) == "ShaderType.GEOMETRY"
    assert str(Kind(9)) == "ShaderType.???"
    assert not hasattr(tspy, "ShaderType")
    assert not hasattr(Shader, "VERTEX")


ARGUMENT_ERRORS = {
    "int-kind": ((VERTEX, 1), {}),
    "keywords": ((), {"source": VERTEX, "kind": Kind.VERTEX}),
    "one-argument": ((VERTEX,), {}),
}


@pytest.mark.parametrize("args, kwargs", ARGUMENT_ERRORS.values(), ids=ARGUMENT_ERRORS.keys())
def test_constructor_argument_errors(gl, args, kwargs):
    with no_new_objects(gl, "shader"), pytest.raises(TypeError):
        Shader(*args, **kwargs)


def test_id_docstring():
    assert Shader.id.__doc__.rstrip().endswith("Get shader id")
