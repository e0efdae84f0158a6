"""BuiltinObjects on the real context. What a factory uploads is observed through
GL, never recomputed: a recording program writes, for every primitive the draw
assembles, each vertex's id, position and colour into a shader storage buffer;
GL_PRIMITIVES_GENERATED counts what each drawing style makes of the vertices."""

import re

import numpy as np
import pytest
import tspy

from helpers import read_pixels
from render_helpers import primitives_generated

V = tspy.Vec3
B = tspy.BuiltinObjects
COLOR = V(0.25, 0.5, 1.0)
FACTORIES = ["point", "triangle", "sphere", "quad", "box", "point_cloud", "line"]

# std430 layout of one record: vec3 + int, vec3 + int.
RECORD = np.dtype([("position", "<f4", 3), ("vertex", "<i4"), ("color", "<f4", 3), ("primitive", "<i4")])
CORNERS = {"points": 1, "lines": 2, "triangles": 3}

RECORDING_VERTEX = """#version 430
layout(location = 0) in vec3 position;
layout(location = 3) in vec3 color;
out vec3 v_position;
out vec3 v_color;
flat out int v_vertex;
void main() {
    v_position = position;
    v_color = color;
    v_vertex = gl_VertexID;
    gl_Position = vec4(0.0, 0.0, 0.0, 1.0);
}
"""

# Emits nothing: it only writes down each assembled primitive, corner by corner.
RECORDING_GEOMETRY = """#version 430
layout(%(primitive)s) in;
layout(points, max_vertices = 1) out;
in vec3 v_position[];
in vec3 v_color[];
flat in int v_vertex[];
struct record { vec3 position; int vertex; vec3 color; int primitive; };
layout(std430, binding = 0) buffer Recorded { record records[]; };
void main() {
    for (int k = 0; k < %(corners)d; ++k)
        records[gl_PrimitiveIDIn * %(corners)d + k] =
            record(v_position[k], v_vertex[k], v_color[k], gl_PrimitiveIDIn);
}
"""

ICOSAHEDRON_FACES = [0, 4, 1, 0, 9, 4, 9, 5, 4, 4, 5, 8, 4, 8, 1, 8, 10, 1, 8, 3, 10, 5, 3, 8, 5, 2, 3, 2, 7, 3,
                     7, 10, 3, 7, 6, 10, 7, 11, 6, 11, 0, 6, 0, 1, 6, 6, 1, 10, 9, 0, 11, 9, 11, 2, 9, 2, 5, 7, 2, 11]
BOX_INDICES = [0, 1, 2, 0, 2, 3, 0, 1, 5, 0, 5, 4, 4, 5, 6, 4, 6, 7,
               3, 2, 6, 3, 6, 7, 1, 5, 6, 1, 6, 2, 4, 0, 3, 4, 3, 7]


def xyz(v):
    return [v.x, v.y, v.z]


def vec3_list(points):
    return [V(*p) for p in points]


@pytest.fixture(scope="module")
def recording_programs(engine):
    """One recording program per primitive kind."""
    return {primitive: tspy.ShaderProg(
        tspy.Shader(RECORDING_VERTEX, tspy.Shader.ShaderType.VERTEX), None,
        tspy.Shader(RECORDING_GEOMETRY % {"primitive": primitive, "corners": corners},
                    tspy.Shader.ShaderType.GEOMETRY))
        for primitive, corners in CORNERS.items()}


class Recorded:
    """The primitives one draw assembled: `vertex`, `position` and `color` are arrays
    of shape (primitives, corners[, 3])."""

    def __init__(self, records):
        self.vertex = records["vertex"]
        self.position = records["position"]
        self.color = records["color"]

    @property
    def indices(self):
        return self.vertex.ravel().tolist()

    def vertex_table(self):
        """Position of every vertex id 0..n-1, checking that each id always carries the same one."""
        ids = self.vertex.ravel()
        positions = self.position.reshape(-1, 3)
        table = np.full((ids.max() + 1, 3), np.nan, dtype=np.float32)
        table[ids] = positions
        assert np.array_equal(table[ids], positions), "one vertex id seen with two positions"
        assert not np.isnan(table).any(), "a vertex is never drawn"
        return table


def record_draw(GL, obj, primitive, capacity):
    """Draws obj with its own program (a recording one) and returns what it assembled."""
    corners = CORNERS[primitive]
    unused = np.zeros(capacity * corners, dtype=RECORD)
    unused["vertex"] = -1
    storage = GL.glGenBuffers(1)
    GL.glBindBuffer(GL.GL_SHADER_STORAGE_BUFFER, storage)
    GL.glBufferData(GL.GL_SHADER_STORAGE_BUFFER, unused.nbytes, unused, GL.GL_DYNAMIC_READ)
    GL.glBindBufferBase(GL.GL_SHADER_STORAGE_BUFFER, 0, storage)
    try:
        obj.draw()
        GL.glMemoryBarrier(GL.GL_BUFFER_UPDATE_BARRIER_BIT)
        data = GL.glGetBufferSubData(GL.GL_SHADER_STORAGE_BUFFER, 0, unused.nbytes)
    finally:
        GL.glBindBufferBase(GL.GL_SHADER_STORAGE_BUFFER, 0, 0)
        GL.glBindBuffer(GL.GL_SHADER_STORAGE_BUFFER, 0)
        GL.glDeleteBuffers(1, [storage])
    records = np.frombuffer(bytes(data), dtype=RECORD).reshape(capacity, corners)
    drawn = records["vertex"][:, 0] >= 0
    assert not drawn[np.argmin(drawn):].any(), "primitives recorded out of order"
    assert (records["primitive"][drawn] == np.arange(drawn.sum())[:, None]).all()
    return Recorded(records[drawn])


def make(factory, args, shader_prog=None):
    return getattr(B, factory)(*args, shader_prog)


# ---------------------------------------------------------------- uploads

def test_point_uploads_its_position_and_colour(gl, recording_programs):
    obj = B.point(V(1.0, -2.0, 3.5), COLOR, recording_programs["points"])
    recorded = record_draw(gl, obj, "points", 4)
    assert recorded.indices == [0]
    assert recorded.position.tolist() == [[[1.0, -2.0, 3.5]]]
    assert recorded.color.tolist() == [[xyz(COLOR)]]


def test_line_keeps_the_argument_order(gl, recording_programs):
    obj = B.line(V(1.0, 2.0, 3.0), V(-4.0, 5.0, -6.0), COLOR, recording_programs["lines"])
    recorded = record_draw(gl, obj, "lines", 4)
    assert recorded.indices == [0, 1]
    assert recorded.position.tolist() == [[[1.0, 2.0, 3.0], [-4.0, 5.0, -6.0]]]
    assert (recorded.color == xyz(COLOR)).all()


def test_point_cloud_keeps_the_list_order(gl, recording_programs):
    points = [(0.5, 0.0, 0.0), (-1.0, 2.0, 0.25), (3.0, -3.0, 3.0), (0.0, 0.0, -8.0), (7.0, 7.5, 1.0)]
    obj = B.point_cloud(vec3_list(points), COLOR, recording_programs["points"])
    recorded = record_draw(gl, obj, "points", 8)
    assert recorded.indices == [0, 1, 2, 3, 4]
    assert recorded.position.reshape(-1, 3).tolist() == [list(p) for p in points]
    assert (recorded.color == xyz(COLOR)).all()


@pytest.mark.parametrize("count, triangles", [(3, 1), (6, 2), (7, 2), (8, 2), (0, 0)])
def test_triangle_draws_only_complete_triangles_in_list_order(gl, recording_programs, count, triangles):
    points = [(float(i), float(-i), 0.5 * i) for i in range(count)]
    obj = B.triangle(vec3_list(points), COLOR, recording_programs["triangles"])
    recorded = record_draw(gl, obj, "triangles", 4)
    assert recorded.indices == list(range(3 * triangles))
    assert recorded.position.reshape(-1, 3).tolist() == [list(p) for p in points[:3 * triangles]]
    assert (recorded.color == xyz(COLOR)).all()


def test_quad_is_two_triangles_sharing_corners_0_and_2(gl, recording_programs):
    corners = [(0.0, 0.0, 0.0), (1.0, 0.0, 0.0), (1.0, 1.0, 0.0), (0.0, 1.0, 0.0)]
    obj = B.quad(vec3_list(corners), COLOR, recording_programs["triangles"])
    recorded = record_draw(gl, obj, "triangles", 4)
    assert recorded.indices == [0, 1, 2, 0, 2, 3]
    assert recorded.vertex_table().tolist() == [list(c) for c in corners]
    assert (recorded.color == xyz(COLOR)).all()


def test_box_corners_and_its_36_indices(gl, recording_programs):
    obj = B.box(V(0.0, 0.0, 0.0), V(0.0, 1.0, 0.0), V(1.0, 0.0, 0.0), V(0.0, 0.0, 1.0), COLOR,
                recording_programs["triangles"])
    recorded = record_draw(gl, obj, "triangles", 16)
    assert recorded.indices == BOX_INDICES
    table = recorded.vertex_table().tolist()
    assert table == [[-1, -1, -1], [-1, 1, -1], [1, 1, -1], [1, -1, -1],
                     [-1, -1, 1], [-1, 1, 1], [1, 1, 1], [1, -1, 1]]
    assert (recorded.color == xyz(COLOR)).all()


def test_box_half_extents_need_not_be_axis_aligned(gl, recording_programs):
    c, u, r, f = (0.5, -1.0, 2.0), (0.25, 2.0, 0.0), (1.5, 0.0, -0.75), (0.0, 0.125, 3.0)
    obj = B.box(V(*c), V(*u), V(*r), V(*f), COLOR, recording_programs["triangles"])
    table = record_draw(gl, obj, "triangles", 16).vertex_table()
    c, u, r, f = (np.array(v) for v in (c, u, r, f))
    np.testing.assert_allclose(table[0], c - u - r - f)
    np.testing.assert_allclose(table[6], c + u + r + f)
    np.testing.assert_allclose(table[3], c - u + r - f)


SPHERE_CENTER = (1.0, -2.0, 0.5)
SPHERE_RADIUS = 2.5
X, Z = 0.5257311, 0.8506508
ICOSAHEDRON = [(-X, 0, Z), (X, 0, Z), (-X, 0, -Z), (X, 0, -Z), (0, Z, X), (0, Z, -X),
               (0, -Z, X), (0, -Z, -X), (Z, X, 0), (-Z, X, 0), (Z, -X, 0), (-Z, -X, 0)]


def record_sphere(GL, programs, detalisation, radius=SPHERE_RADIUS):
    obj = B.sphere(V(*SPHERE_CENTER), radius, COLOR, detalisation, programs["triangles"])
    return record_draw(GL, obj, "triangles", 20 * 4 ** (detalisation - 1) + 1)


@pytest.mark.parametrize("detalisation, vertices, triangles", [(1, 12, 20), (2, 72, 80), (3, 312, 320)])
def test_sphere_counts_and_every_vertex_at_radius_from_center(gl, recording_programs, detalisation, vertices,
                                                              triangles):
    recorded = record_sphere(gl, recording_programs, detalisation)
    assert len(recorded.vertex) == triangles
    table = recorded.vertex_table()
    assert len(table) == vertices
    distances = np.linalg.norm(table - np.array(SPHERE_CENTER), axis=1)
    np.testing.assert_allclose(distances, SPHERE_RADIUS, rtol=2e-6)
    assert (recorded.color == xyz(COLOR)).all()


def test_sphere_detalisation_1_is_the_icosahedron_scaled_and_moved(gl, recording_programs):
    recorded = record_sphere(gl, recording_programs, 1)
    assert recorded.indices == ICOSAHEDRON_FACES
    unit = np.array(ICOSAHEDRON) / np.sqrt(0.99999994)
    np.testing.assert_allclose(recorded.vertex_table(), unit * SPHERE_RADIUS + SPHERE_CENTER, rtol=0, atol=1e-6)


def test_sphere_detalisation_2_splits_each_face_with_its_own_midpoints(gl, recording_programs):
    one = record_sphere(gl, recording_programs, 1).vertex_table()
    recorded = record_sphere(gl, recording_programs, 2)
    table = recorded.vertex_table()
    assert table[:12].tolist() == one.tolist()
    # Face (0, 4, 1) gets midpoints 12 (0-4), 13 (4-1), 14 (0-1); face (0, 9, 4) gets 15, 16, 17.
    assert recorded.indices[:24] == [0, 12, 14, 4, 13, 12, 1, 14, 13, 14, 12, 13,
                                     0, 15, 17, 9, 16, 15, 4, 17, 16, 17, 15, 16]
    unit = (table - SPHERE_CENTER) / SPHERE_RADIUS
    for vertex, (a, b) in {12: (0, 4), 13: (4, 1), 14: (0, 1), 15: (0, 9), 16: (9, 4), 17: (0, 4)}.items():
        midpoint = (unit[a] + unit[b]) / np.linalg.norm(unit[a] + unit[b])
        np.testing.assert_allclose(unit[vertex], midpoint, atol=1e-6)
    # The edge 0-4 is split twice: two vertices at one place.
    assert table[12].tolist() == table[17].tolist()


def test_sphere_takes_an_int_radius(gl, recording_programs):
    table = record_sphere(gl, recording_programs, 1, radius=2).vertex_table()
    np.testing.assert_allclose(np.linalg.norm(table - SPHERE_CENTER, axis=1), 2.0, rtol=2e-6)


# ---------------------------------------------------------------- drawing styles

# (factory, arguments without shader_prog, primitives generated). The vertex counts
# are chosen so that points, lines and triangles would each give another number.
STYLE_CASES = [
    ("point", (V(0.0, 0.0, 0.0), COLOR), 1),
    ("triangle", (vec3_list([(i, 0, 0) for i in range(6)]), COLOR), 2),
    ("sphere", (V(0.0, 0.0, 0.0), 1.0, COLOR, 1), 20),
    ("sphere", (V(0.0, 0.0, 0.0), 1.0, COLOR, 2), 80),
    ("quad", (vec3_list([(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0)]), COLOR), 2),
    ("box", (V(0.0, 0.0, 0.0), V(0.0, 1.0, 0.0), V(1.0, 0.0, 0.0), V(0.0, 0.0, 1.0), COLOR), 12),
    ("point_cloud", (vec3_list([(i, i, 0) for i in range(5)]), COLOR), 5),
    ("line", (V(0.0, 0.0, 0.0), V(1.0, 1.0, 1.0), COLOR), 1),
]


STYLE_IDS = [f"{case[0]}-{case[2]}" for case in STYLE_CASES]


@pytest.mark.parametrize("factory, args, primitives", STYLE_CASES, ids=STYLE_IDS)
def test_drawing_style_reads_back_as_primitives_generated(gl, factory, args, primitives):
    assert primitives_generated(gl, make(factory, args).draw) == primitives


@pytest.mark.parametrize("factory, args, primitive", [
    ("point", (V(0.0, 0.0, 0.0), COLOR), "points"),
    ("point_cloud", (vec3_list([(0, 0, 0)]), COLOR), "points"),
    ("line", (V(0.0, 0.0, 0.0), V(1.0, 1.0, 1.0), COLOR), "lines"),
    ("triangle", (vec3_list([(0, 0, 0)] * 3), COLOR), "triangles"),
])
def test_drawing_style_matches_a_program_that_takes_only_its_primitive(gl, recording_programs, factory, args,
                                                                       primitive):
    # A geometry shader's input primitive must be the draw's: any other is a GL error.
    obj = make(factory, args, recording_programs[primitive])
    assert len(record_draw(gl, obj, primitive, 2).vertex) == 1


def test_empty_triangle_list_draws_nothing(gl):
    obj = B.triangle([], COLOR)
    assert primitives_generated(gl, obj.draw) == 0


def test_quad_fills_its_corners_with_the_colour_through_the_default_program(gl):
    identity = np.identity(4, dtype=np.float32)

    def upload_identity(program):
        current = int(gl.glGetIntegerv(gl.GL_CURRENT_PROGRAM))
        gl.glUniformMatrix4fv(gl.glGetUniformLocation(current, "mvp"), 1, False, identity)

    obj = B.quad(vec3_list([(-1, -1, 0), (1, -1, 0), (1, 1, 0), (-1, 1, 0)]), V(0.0, 1.0, 0.0))
    obj.set_uniforms_callback(upload_identity)
    obj.draw()
    pixels = read_pixels(gl)
    assert (pixels == [0, 255, 0, 255]).all()


# ---------------------------------------------------------------- programs

DEFAULT_ARGS = {case[0]: case[1] for case in STYLE_CASES}


def program_in_use_during_draw(GL, obj):
    """(the ShaderProg the callback receives, the GL program current at that moment)."""
    seen = []
    obj.set_uniforms_callback(lambda program: seen.append((program, int(GL.glGetIntegerv(GL.GL_CURRENT_PROGRAM)))))
    obj.draw()
    assert len(seen) == 1
    return seen[0]


@pytest.mark.parametrize("factory", FACTORIES)
def test_given_program_is_that_very_program(gl, factory):
    program = tspy.ShaderProg.create_default()
    reference = tspy.Object(tspy.Buffer([V(0.0, 0.0, 0.0)]), program)
    _, program_name = program_in_use_during_draw(gl, reference)
    received, current = program_in_use_during_draw(gl, make(factory, DEFAULT_ARGS[factory], program))
    assert received is program
    assert current == program_name


@pytest.mark.parametrize("factory", FACTORIES)
def test_none_gives_a_new_default_program_of_its_own(gl, factory):
    shared = tspy.ShaderProg.create_default()
    _, shared_name = program_in_use_during_draw(gl, tspy.Object(tspy.Buffer([V(0.0, 0.0, 0.0)]), shared))
    first = make(factory, DEFAULT_ARGS[factory])
    second = getattr(B, factory)(*DEFAULT_ARGS[factory])  # shader_prog left out
    first_program, first_name = program_in_use_during_draw(gl, first)
    second_program, second_name = program_in_use_during_draw(gl, second)
    assert len({first_name, second_name, shared_name}) == 3
    assert first_program is not second_program
    for name, program in ((first_name, first_program), (second_name, second_program)):
        # The default program's interface: pos at 0, col at 3, the matrix "mvp".
        assert gl.glGetAttribLocation(name, "pos") == 0
        assert gl.glGetAttribLocation(name, "col") == 3
        assert program.uniform_variable("mvp") is not None


# ---------------------------------------------------------------- Python surface

SIGNATURES = {
    "point": ["position", "color", "shader_prog"],
    "triangle": ["vertices", "color", "shader_prog"],
    "sphere": ["center", "radius", "color", "detalisation", "shader_prog"],
    "quad": ["vertices", "color", "shader_prog"],
    "box": ["center", "up", "right", "forward", "color", "shader_prog"],
    "point_cloud": ["positions", "color", "shader_prog"],
    "line": ["v0", "v1", "color", "shader_prog"],
}


def test_factories_are_static_methods_in_registration_order():
    assert [name for name in vars(B) if not name.startswith("_")] == FACTORIES
    with pytest.raises(TypeError):
        B()


@pytest.mark.parametrize("factory", FACTORIES)
def test_argument_names_only_shader_prog_defaults_to_none_and_no_docstring(factory):
    # The list form is the first overload; factories that also take arrays list it as "1. ...".
    lines = [line for line in getattr(B, factory).__doc__.strip().splitlines() if line]
    doc = lines[2][3:] if lines[1:2] == ["Overloaded function."] else lines[0]
    assert all(line.startswith(("1. ", "2. ")) for line in lines[2:])  # signatures only, no docstring
    parameters = re.match(rf"{factory}\((.*)\) -> tspy\.Object$", doc).group(1).split(", ")
    assert [p.split(":")[0] for p in parameters] == SIGNATURES[factory]
    assert [p for p in parameters if "=" in p] == ["shader_prog: tspy.ShaderProg = None"]


@pytest.mark.parametrize("factory, args, primitives", STYLE_CASES, ids=STYLE_IDS)
def test_keyword_calls_in_any_order(gl, factory, args, primitives):
    keywords = dict(zip(SIGNATURES[factory], args))
    keywords["shader_prog"] = None
    obj = getattr(B, factory)(**dict(reversed(list(keywords.items()))))
    assert primitives_generated(gl, obj.draw) == primitives


# ---------------------------------------------------------------- refusals

@pytest.mark.parametrize("detalisation, error, message", [
    (0, ValueError, "detalisation must be at least 1 (1 gives the plain icosahedron)"),
    (15, ValueError, "detalisation 15 gives more vertices than 32-bit indices can address: at most 14"),
    (2 ** 32 - 1, ValueError, "detalisation 4294967295 gives more vertices"),
    (-1, TypeError, "sphere(): incompatible function arguments"),
    (2 ** 32, TypeError, "sphere(): incompatible function arguments"),
    (2.0, TypeError, "sphere(): incompatible function arguments"),
])
def test_sphere_refuses_detalisation(gl, detalisation, error, message):
    with pytest.raises(error) as raised:
        B.sphere(V(0.0, 0.0, 0.0), 1.0, COLOR, detalisation)
    assert str(raised.value).startswith(message)


@pytest.mark.parametrize("corners", [0, 1, 3])
def test_quad_with_fewer_than_four_corners_is_refused(gl, corners):
    with pytest.raises(ValueError, match=f"is out of range for a buffer of {corners} vertices"):
        B.quad(vec3_list([(0, 0, 0)] * corners), COLOR)


def test_quad_with_more_than_four_corners_uses_the_first_four(gl, recording_programs):
    corners = [(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0), (5, 5, 5)]
    obj = B.quad(vec3_list(corners), COLOR, recording_programs["triangles"])
    assert record_draw(gl, obj, "triangles", 4).indices == [0, 1, 2, 0, 2, 3]


@pytest.mark.parametrize("call", [
    lambda: B.point((0.0, 0.0, 0.0), COLOR),
    lambda: B.point(V(0.0, 0.0, 0.0), None),
    lambda: B.line(V(0.0, 0.0, 0.0), V(1.0, 1.0, 1.0), COLOR, "program"),
    lambda: B.triangle([V(0.0, 0.0, 0.0), (1.0, 0.0, 0.0)], COLOR),
    lambda: B.point_cloud("abc", COLOR),
    lambda: B.sphere(V(0.0, 0.0, 0.0), "1", COLOR, 1),
    lambda: B.box(V(0.0, 0.0, 0.0), V(0.0, 1.0, 0.0), V(1.0, 0.0, 0.0), COLOR),
    lambda: B.quad(vertices=[], colour=COLOR),
], ids=["tuple-position", "none-colour", "str-program", "tuple-in-list", "str-list", "str-radius",
        "box-missing-argument", "misspelt-keyword"])
def test_wrong_arguments_are_type_errors(gl, call):
    with pytest.raises(TypeError):
        call()
