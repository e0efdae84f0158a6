"""ShaderProg: attaching and linking, the failure messages, the default
program, and the table of uniforms and uniform blocks found after linking."""

import numpy as np
import pytest
import tspy

from helpers import get_int, program_name
from gl_probe import buffer_bytes, collect, no_new_objects

Shader = tspy.Shader
Kind = tspy.Shader.ShaderType
ShaderProg = tspy.ShaderProg
V = tspy.Vec3

DEFAULT_VERTEX = ("#version 420\nlayout ( location = 0 )in vec3 pos;\nlayout ( location = 3 )in vec3 col;\n"
                  "out vec3 out_col;\nuniform mat4 mvp;\nvoid main()\n{\n   out_col = col;\n"
                  "   gl_Position = mvp * vec4(pos, 1.0f);\n}")
DEFAULT_FRAGMENT = ("#version 420\nin vec3 out_col;\nlayout ( location = 0 ) out vec4 color;\nvoid main()\n{\n"
                    "   color = vec4(out_col, 1.0f);\n}")
GEOMETRY = ("#version 420\nlayout ( triangles ) in;\nlayout ( triangle_strip, max_vertices = 3 ) out;\n"
            "in vec3 out_col[];\nout vec3 geometry_col;\n"
            "void main() { for (int i = 0; i < 3; ++i) { geometry_col = out_col[i];"
            " gl_Position = gl_in[i].gl_Position; EmitVertex(); } EndPrimitive(); }")
GEOMETRY_FRAGMENT = ("#version 420\nin vec3 geometry_col;\nlayout ( location = 0 ) out vec4 color;\n"
                     "void main() { color = vec4(geometry_col, 1.0); }")
QUAD_VERTEX = "#version 420\nlayout ( location = 0 ) in vec3 pos;\nvoid main() { gl_Position = vec4(pos, 1.0); }"

NO_SHADERS = "All shaders not initialized. Exception from shader program creation."
LINK_ERROR = "Error linked shader programm. Info: ["


def shader(source, kind):
    return Shader(source, kind)


def attached(GL, program):
    count = GL.glGetProgramiv(program, GL.GL_ATTACHED_SHADERS)
    return [int(name) for name in GL.glGetAttachedShaders(program)][:count] if count else []


def block_binding(GL, program, block_index):
    binding = np.zeros(1, np.int32)
    GL.glGetActiveUniformBlockiv(program, block_index, GL.GL_UNIFORM_BLOCK_BINDING, binding)
    return int(binding[0])


def fragment_program(source):
    return ShaderProg(shader(QUAD_VERTEX, Kind.VERTEX), shader(source, Kind.FRAGMENT))


# ---------------------------------------------------------------- construction

@pytest.mark.parametrize("args, kwargs", [((), {}), ((None, None, None), {}),
                                          ((), {"vertex_shader": None, "geometry_shader": None})],
                         ids=["no-arguments", "three-none", "keywords"])
def test_no_shaders_is_refused(gl, args, kwargs):
    with no_new_objects(gl, "program"), pytest.raises(RuntimeError) as error:
        ShaderProg(*args, **kwargs)
    assert str(error.value) == NO_SHADERS


# slots: which of the shaders (vertex, fragment, geometry) goes into each constructor slot
SLOTS = {
    "vertex-fragment": ("vertex", "fragment", None),
    "swapped": ("fragment", "vertex", None),
    "vertex-only": ("vertex", None, None),
    "fragment-only-in-geometry-slot": (None, None, "fragment"),
    "all-three": ("vertex", "geometry-fragment", "geometry"),
    "all-three-rotated": ("geometry", "vertex", "geometry-fragment"),
    "same-shader-twice": ("vertex", "vertex", None),
}


@pytest.mark.parametrize("slots", SLOTS.values(), ids=SLOTS.keys())
def test_attaches_in_slot_order_and_links(gl, slots):
    sources = {"vertex": (DEFAULT_VERTEX, Kind.VERTEX), "fragment": (DEFAULT_FRAGMENT, Kind.FRAGMENT),
               "geometry": (GEOMETRY, Kind.GEOMETRY), "geometry-fragment": (GEOMETRY_FRAGMENT, Kind.FRAGMENT)}
    shaders = {name: shader(*sources[name]) for name in set(slots) - {None}}
    program = ShaderProg(*[shaders[name] if name else None for name in slots])
    name = program_name(gl, program)
    assert gl.glGetProgramiv(name, gl.GL_LINK_STATUS)
    expected = []
    for slot in slots:
        if slot and shaders[slot].id() not in expected:
            expected.append(shaders[slot].id())
    assert attached(gl, name) == expected
    assert (program.uniform_variable("mvp") is not None) == ("vertex" in slots)


def test_keyword_slots(gl):
    vertex, fragment = shader(DEFAULT_VERTEX, Kind.VERTEX), shader(DEFAULT_FRAGMENT, Kind.FRAGMENT)
    program = ShaderProg(fragment_shader=fragment, vertex_shader=vertex)
    assert attached(gl, program_name(gl, program)) == [vertex.id(), fragment.id()]


# vertex source, second shader's source and kind
LINK_FAILURES = {
    "unwritten-input": (QUAD_VERTEX, DEFAULT_FRAGMENT, Kind.FRAGMENT),
    "no-main": ("#version 420\nvoid helper() {}", "#version 420\nvoid other_helper() {}", Kind.VERTEX),
    "two-mains": (QUAD_VERTEX, QUAD_VERTEX.replace("vec4(pos, 1.0)", "vec4(pos, 2.0)"), Kind.VERTEX),
}


@pytest.mark.parametrize("vertex_source, second_source, second_kind", LINK_FAILURES.values(),
                         ids=LINK_FAILURES.keys())
def test_link_failure_carries_the_driver_log_and_leaves_no_program(gl, vertex_source, second_source, second_kind):
    vertex, second = shader(vertex_source, Kind.VERTEX), shader(second_source, second_kind)
    reference = gl.glCreateProgram()
    gl.glAttachShader(reference, vertex.id())
    gl.glAttachShader(reference, second.id())
    gl.glLinkProgram(reference)
    assert not gl.glGetProgramiv(reference, gl.GL_LINK_STATUS)
    log = gl.glGetProgramInfoLog(reference).decode()
    gl.glDeleteProgram(reference)

    with no_new_objects(gl, "program"), pytest.raises(RuntimeError) as error:
        ShaderProg(vertex, second)
    assert str(error.value) == LINK_ERROR + log[:999] + "]"
    # The shaders were only lent: they are still whole.
    assert gl.glIsShader(vertex.id()) and gl.glIsShader(second.id())


def test_bind_and_unbind(gl):
    first, second = ShaderProg.create_default(), ShaderProg.create_default()
    first.bind()
    first_name = get_int(gl, gl.GL_CURRENT_PROGRAM)
    second.bind()
    assert get_int(gl, gl.GL_CURRENT_PROGRAM) not in (0, first_name)
    first.unbind()  # makes no program current, whichever was
    assert get_int(gl, gl.GL_CURRENT_PROGRAM) == 0


@pytest.mark.parametrize("holder", ["python", "object"])
def test_program_and_its_shaders_go_with_the_last_holder(gl, holder):
    program = ShaderProg.create_default()
    name = program_name(gl, program)
    shaders = attached(gl, name)
    owner = tspy.Object(tspy.Buffer([]), program) if holder == "object" else None
    del program
    collect()
    alive = holder == "object"
    assert bool(gl.glIsProgram(name)) == alive
    assert [bool(gl.glIsShader(s)) for s in shaders] == [alive, alive]
    del owner
    collect()
    assert not gl.glIsProgram(name)
    assert not any(gl.glIsShader(s) for s in shaders)


# ---------------------------------------------------------------- the default program

def test_create_default_builds_a_new_program_each_time(gl):
    first, second = ShaderProg.create_default(), ShaderProg.create_default()
    names = program_name(gl, first), program_name(gl, second)
    assert names[0] != names[1]
    shaders = [attached(gl, name) for name in names]
    assert not set(shaders[0]) & set(shaders[1])


def test_default_program_sources_and_table(gl):
    program = ShaderProg.create_default()
    name = program_name(gl, program)
    vertex, fragment = attached(gl, name)
    assert gl.glGetShaderiv(vertex, gl.GL_SHADER_TYPE) == gl.GL_VERTEX_SHADER
    assert gl.glGetShaderiv(fragment, gl.GL_SHADER_TYPE) == gl.GL_FRAGMENT_SHADER
    assert (len(DEFAULT_VERTEX), len(DEFAULT_FRAGMENT)) == (194, 117)
    assert gl.glGetShaderSource(vertex).decode() == DEFAULT_VERTEX
    assert gl.glGetShaderSource(fragment).decode() == DEFAULT_FRAGMENT
    # What create_default builds from is what the class gives out.
    assert ShaderProg.default_sources() == (DEFAULT_VERTEX, DEFAULT_FRAGMENT)
    # The fragment shader is compiled first (the driver hands out growing names).
    assert fragment < vertex

    assert gl.glGetProgramiv(name, gl.GL_ACTIVE_UNIFORMS) == 1
    assert gl.glGetProgramiv(name, gl.GL_ACTIVE_UNIFORM_BLOCKS) == 0
    uniform, size, gl_type = gl.glGetActiveUniform(name, 0)
    assert (uniform, size, gl_type) == (b"mvp", 1, gl.GL_FLOAT_MAT4)
    assert gl.glGetUniformLocation(name, "mvp") != -1
    mvp = program.uniform_variable("mvp")
    assert mvp is not None
    # Only a 4x4 matrix gets past the entry's type check.
    with pytest.raises(RuntimeError, match=r"^Bad uniform variable \[mvp\] type!$"):
        mvp.set(1.0)
    program.bind()
    mvp.set(tspy.Camera().model_view_projection_matrix())
    program.unbind()


@pytest.mark.parametrize("name", ["MVP", "Mvp", "mvp ", " mvp", "mv", "mvpx", "", "mvp\0", "out_col", "pos"])
def test_lookup_is_exact_and_case_sensitive(gl, name):
    program = ShaderProg.create_default()
    assert program.uniform_variable(name) is None
    assert program.uniform_variable("mvp") is not None


def test_lookup_hands_back_the_same_variable(gl):
    program = ShaderProg.create_default()
    first = program.uniform_variable("mvp")
    assert program.uniform_variable(name="mvp") is first


# ---------------------------------------------------------------- discovery

TWO_BLOCKS = """#version 420
layout ( std140 ) uniform Zeta { vec3 zeta_values[3]; };
layout ( std140 ) uniform Alpha { vec4 alpha_values[2]; };
layout ( location = 0 ) out vec4 color;
void main() { color = vec4(zeta_values[0] + zeta_values[2], 1.0) + alpha_values[1]; }"""


def test_two_blocks_bind_at_their_block_indices_with_their_own_buffers(gl):
    program = fragment_program(TWO_BLOCKS)
    name = program_name(gl, program)
    # Discovery must pair each block with its own member, whatever order the driver lists members in.
    with pytest.raises(RuntimeError, match=r"^Uniform \[Zeta\] not present!$"):
        program.uniform_variable("Zeta").set(V(1, 2, 3))
    with pytest.raises(RuntimeError, match=r"^Bad uniform variable \[Alpha\] type!$"):
        program.uniform_variable("Alpha").set(V(1, 2, 3))
    for member in ("zeta_values[0]", "zeta_values", "alpha_values[0]", "alpha_values"):
        assert program.uniform_variable(member) is None

    buffers = {}
    for block, values in (("Zeta", [V(1, 2, 3), V(4, 5, 6)]), ("Alpha", [V(7, 8, 9)])):
        index = gl.glGetUniformBlockIndex(name, block)
        program.uniform_variable(block).set(values)
        assert block_binding(gl, name, index) == index
        buffers[block] = int(gl.glGetIntegeri_v(gl.GL_UNIFORM_BUFFER_BINDING, index))
        assert buffer_bytes(gl, buffers[block]) == np.array([[v.x, v.y, v.z] for v in values], np.float32).tobytes()
    assert sorted(gl.glGetUniformBlockIndex(name, block) for block in buffers) == [0, 1]
    assert 0 not in buffers.values() and buffers["Zeta"] != buffers["Alpha"]


BLOCK_ARRAY = """#version 420
layout ( std140 ) uniform Lights { vec4 light_colour; vec4 light_position; } lights[2];
layout ( location = 0 ) out vec4 color;
void main() { color = lights[0].light_colour + lights[1].light_position; }"""


def test_every_element_of_a_block_array_gets_an_entry(gl):
    program = fragment_program(BLOCK_ARRAY)
    name = program_name(gl, program)
    assert program.uniform_variable("Lights") is None
    assert program.uniform_variable("Lights.light_colour") is None
    buffers = []
    for element in ("Lights[0]", "Lights[1]"):
        index = gl.glGetUniformBlockIndex(name, element)
        program.uniform_variable(element).set([1.0, 2.0, 3.0, 4.0])
        assert block_binding(gl, name, index) == index
        buffers.append(int(gl.glGetIntegeri_v(gl.GL_UNIFORM_BUFFER_BINDING, index)))
    assert 0 not in buffers and buffers[0] != buffers[1]


DISCOVERY = """#version 420
layout ( std140 ) uniform Multi { vec4 multi_a; vec4 multi_b; float multi_c; };
layout ( binding = 0, offset = 0 ) uniform atomic_uint counter;
uniform float a_uniform_name_much_longer_than_twenty_nine_characters;
uniform float never_used;
uniform float arr[4];
uniform sampler2D tex;
layout ( location = 0 ) out vec4 color;
void main() {
    uint hits = atomicCounterIncrement(counter);
    color = multi_a + multi_b + multi_c + a_uniform_name_much_longer_than_twenty_nine_characters
          + arr[0] + arr[3] + texture(tex, vec2(0.0)) + float(hits);
}"""

# name -> "block", "plain" or None (no entry)
DISCOVERED = {
    "Multi": "block",
    "multi_a": None,
    "multi_b": None,
    "multi_c": None,
    "counter": None,
    "a_uniform_name_much_longer_than_twenty_nine_characters": "plain",
    "a_uniform_name_much_longer_th": None,
    "never_used": None,
    "arr[0]": "plain",
    "arr": None,
    "tex": "plain",
}


@pytest.fixture(scope="module")
def discovery_program(engine):
    return fragment_program(DISCOVERY)


@pytest.mark.parametrize("name, kind", DISCOVERED.items(), ids=DISCOVERED.keys())
def test_discovery_table(gl, discovery_program, name, kind):
    variable = discovery_program.uniform_variable(name)
    if kind is None:
        assert variable is None
        return
    assert variable is not None
    if kind == "block":
        variable.set([1.0, 2.0])
        index = gl.glGetUniformBlockIndex(program_name(gl, discovery_program), name)
        assert buffer_bytes(gl, int(gl.glGetIntegeri_v(gl.GL_UNIFORM_BUFFER_BINDING, index))) == \
            np.array([1.0, 2.0], np.float32).tobytes()
    else:
        # A plain variable takes no block upload.
        with pytest.raises(RuntimeError, match=rf"^Uniform \[{name.replace('[', '.').replace(']', '.')}\] is not a "
                                               r"uniform block!$"):
            variable.set([1.0])


def test_discovery_program_really_has_what_it_skips(gl, discovery_program):
    """The skipped names are active in the driver's own list, so the table leaves them out on purpose."""
    name = program_name(gl, discovery_program)
    active = {gl.glGetActiveUniform(name, i)[0].decode() for i in range(gl.glGetProgramiv(name, gl.GL_ACTIVE_UNIFORMS))}
    assert {"counter", "multi_a", "multi_b", "multi_c"} <= active
    assert "never_used" not in active


def test_block_buffers_live_with_their_variables(gl):
    program = fragment_program(TWO_BLOCKS)
    zeta, alpha = program.uniform_variable("Zeta"), program.uniform_variable("Alpha")
    buffers = []
    for block in (zeta, alpha):
        block.set([])
    name = program_name(gl, program)
    for block in ("Zeta", "Alpha"):
        buffers.append(int(gl.glGetIntegeri_v(gl.GL_UNIFORM_BUFFER_BINDING, gl.glGetUniformBlockIndex(name, block))))
    del alpha, program
    collect()
    assert not gl.glIsProgram(name)
    # Zeta's variable is still held from Python and keeps its buffer; Alpha's went with the program.
    assert [bool(gl.glIsBuffer(b)) for b in buffers] == [True, False]
    del zeta
    collect()
    assert not gl.glIsBuffer(buffers[0])


# ---------------------------------------------------------------- Python surface

def test_python_surface():
    docs = {"bind": "Bind shader program", "unbind": "Unbind shader program",
            "create_default": "Create default shader program", "uniform_variable": "Get uniform variable by name",
            "default_sources": "GLSL sources of the default program: (vertex, fragment)"}
    own = [name for name in vars(ShaderProg) if not name.startswith("_")]
    assert own == ["bind", "unbind", "create_default", "uniform_variable", "UniformVariable", "default_sources"]
    for name, doc in docs.items():
        assert getattr(ShaderProg, name).__doc__.rstrip().endswith(doc)
    assert isinstance(vars(ShaderProg)["create_default"], staticmethod)
    assert isinstance(vars(ShaderProg)["default_sources"], staticmethod)
    assert "(self: tspy.ShaderProg, vertex_shader: tspy.Shader = None, fragment_shader: tspy.Shader = None, " \
           "geometry_shader: tspy.Shader = None)" in ShaderProg.__init__.__doc__
    assert not hasattr(tspy, "UniformVariable")
    with pytest.raises(TypeError):
        ShaderProg.UniformVariable()
