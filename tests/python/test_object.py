"""Object: the draw sequence, the draw call it issues, drawing styles and the
uniforms callback with its conversions, on the real context."""

import gc
from typing import Callable, NamedTuple

import pytest
import tspy

from helpers import SURFACE_SIZE, get_int, program_name, read_pixels
from render_helpers import (CENTRE, CENTRE_TRIANGLE, DS, V, engine_frame_scene, make_object, pixel_at,
                            primitives_generated)

TRIANGLE = [(0, 0, 0), (1, 0, 0), (0, 1, 0)]


@pytest.fixture(scope="module")
def program(gl_context, engine):
    return tspy.ShaderProg.create_default()


# ---------------------------------------------------------------- the draw call


@pytest.mark.parametrize(
    "style, vertices, indices, primitives",
    [
        (None, 3, None, 3),  # a new object draws points
        (DS.DS_points, 5, None, 5),
        (DS.DS_lines, 4, None, 2),
        (DS.DS_triangles, 6, None, 2),
        (DS.DS_triangles, 3, [0, 1, 2] * 3, 3),  # indexed: the index count, not the vertex count
        (DS.DS_lines, 6, [0, 1], 1),
        (DS.DS_points, 2, [0, 1, 1, 0, 0], 5),
        (DS.DS_triangles, 3, [], 0),  # an empty index list draws nothing
        (DS.DS_triangles, 0, None, 0),  # so does a buffer without vertices
    ],
)
def test_draw_issues_one_draw_call_in_the_style_primitive(gl, program, style, vertices, indices, primitives):
    points = [(0.1 * i, 0.0, 0.0) for i in range(vertices)]
    obj = make_object(points, (1, 1, 1), program, style=style, indices=indices)
    assert primitives_generated(gl, obj.draw) == primitives


@pytest.mark.parametrize("construct", [
    pytest.param(lambda buffer, program: tspy.Object(buffer), id="default program"),
    pytest.param(lambda buffer, program: tspy.Object(buffer, program), id="given program"),
])
def test_both_constructors_start_with_points_and_no_callback(gl, program, construct):
    obj = construct(tspy.Buffer([V(*p) for p in TRIANGLE], V(1, 0, 0)), program)
    assert obj.set_uniforms_callback() is None
    assert primitives_generated(gl, obj.draw) == 3


def test_first_constructor_builds_a_program_of_its_own_each_time(gl):
    buffer = tspy.Buffer([V(*p) for p in TRIANGLE])
    used = []
    objects = [tspy.Object(buffer), tspy.Object(buffer)]
    for obj in objects:
        obj.set_uniforms_callback(lambda prog: used.append((prog, get_int(gl, gl.GL_CURRENT_PROGRAM))))
        obj.draw()
    (first, first_id), (second, second_id) = used
    assert first is not second
    assert 0 != first_id != second_id != 0


def test_triangle_shows_its_colour_and_nothing_else(gl, clip_program):
    obj = make_object(CENTRE_TRIANGLE, (0.0, 1.0, 0.0), clip_program)
    obj.draw()
    pixels = read_pixels(gl)
    assert pixel_at(pixels, CENTRE) == (0, 255, 0)
    assert pixel_at(pixels, (1, SURFACE_SIZE - 2)) == (0, 0, 0)  # top left corner, outside


def test_object_without_callback_draws_with_the_uniform_values_its_program_holds(gl, program):
    camera = tspy.Camera(V(0, 0, -3), V(0, 0, 1), V(0, 1, 0))
    program.bind()
    program.uniform_variable("mvp").set(camera.model_view_projection_matrix())
    program.unbind()
    obj = make_object([(-1, -1, 0), (1, -1, 0), (0, 1, 0)], (1, 0, 0), program)
    obj.draw()
    assert pixel_at(read_pixels(gl), CENTRE) == (255, 0, 0)


# ---------------------------------------------------------------- GL state


def _host_state(GL, polygon_line, program_name, vertex_array):
    if polygon_line:
        GL.glPolygonMode(GL.GL_FRONT_AND_BACK, GL.GL_LINE)
    GL.glUseProgram(program_name)
    GL.glBindVertexArray(vertex_array)


@pytest.mark.parametrize("polygon_line, binds_program_and_vertex_array", [
    pytest.param(False, False, id="nothing"),
    pytest.param(True, False, id="polygon mode GL_LINE"),
    pytest.param(False, True, id="a program and a vertex array"),
])
@pytest.mark.parametrize("indexed", [False, True], ids=["arrays", "indexed"])
def test_draw_undoes_every_binding_and_leaves_polygon_mode_fill(gl, program, clip_program, polygon_line,
                                                                 binds_program_and_vertex_array, indexed):
    obj = make_object(TRIANGLE, (1, 0, 0), program, indices=[0, 1, 2] if indexed else None)
    host_vao = gl.glGenVertexArrays(1)
    if binds_program_and_vertex_array:
        _host_state(gl, polygon_line, program_name(gl, clip_program), host_vao)
    else:
        _host_state(gl, polygon_line, 0, 0)
    obj.draw()
    assert list(gl.glGetIntegerv(gl.GL_POLYGON_MODE)) == [gl.GL_FILL, gl.GL_FILL]
    assert get_int(gl, gl.GL_CURRENT_PROGRAM) == 0
    assert get_int(gl, gl.GL_VERTEX_ARRAY_BINDING) == 0
    assert get_int(gl, gl.GL_ARRAY_BUFFER_BINDING) == 0
    gl.glDeleteVertexArrays(1, [host_vao])


def test_callback_runs_with_everything_bound(gl, program):
    obj = make_object(TRIANGLE, (1, 0, 0), program)
    gl.glPolygonMode(gl.GL_FRONT_AND_BACK, gl.GL_LINE)
    seen = {}

    def callback(prog):
        seen["program"] = prog
        seen["current program"] = get_int(gl, gl.GL_CURRENT_PROGRAM)
        seen["vertex array"] = get_int(gl, gl.GL_VERTEX_ARRAY_BINDING)
        seen["array buffer"] = get_int(gl, gl.GL_ARRAY_BUFFER_BINDING)
        seen["attributes"] = [gl.glGetVertexAttribiv(i, gl.GL_VERTEX_ATTRIB_ARRAY_ENABLED) for i in (0, 3, 6)]
        seen["polygon mode"] = list(gl.glGetIntegerv(gl.GL_POLYGON_MODE))

    obj.set_uniforms_callback(callback)
    obj.draw()
    assert seen["program"] is program
    assert seen["current program"] == program_name(gl, program)
    assert seen["vertex array"] != 0 and seen["array buffer"] != 0
    assert [int(a[0]) for a in seen["attributes"]] == [1, 1, 0]
    assert seen["polygon mode"] == [gl.GL_FILL, gl.GL_FILL]


# ---------------------------------------------------------------- drawing styles


def test_drawing_style_members_values_and_text():
    assert list(DS.__members__) == ["DS_points", "DS_lines", "DS_triangles"]
    assert [int(m) for m in DS.__members__.values()] == [0, 2, 1]
    assert str(DS.DS_lines) == "DrawingStyle.DS_lines"
    assert str(DS(7)) == "DrawingStyle.???"
    assert DS(2) == DS.DS_lines
    assert not hasattr(tspy.Object, "DS_lines") and not hasattr(tspy, "DrawingStyle")


@pytest.mark.parametrize(
    "value, error",
    [
        (DS(3), ValueError),  # an enumeration value with no GL primitive
        (DS(0xFFFF), ValueError),
        (1, TypeError),  # a bare int is not a member
        (None, TypeError),
    ],
)
def test_set_drawing_style_refuses_what_has_no_primitive_and_keeps_the_style(gl, program, value, error):
    obj = make_object(TRIANGLE, (1, 0, 0), program, style=DS.DS_lines)
    with pytest.raises(error):
        obj.set_drawing_style(value)
    assert primitives_generated(gl, obj.draw) == 1  # still lines: one from three vertices


def test_no_primitive_message_names_the_value(program):
    obj = make_object(TRIANGLE, (1, 0, 0), program)
    with pytest.raises(ValueError, match="^drawing style 3 has no GL primitive: use DS_points, DS_lines or DS_triangles$"):
        obj.set_drawing_style(DS(3))


def test_style_set_by_the_callback_applies_to_the_draw_in_progress(gl, program):
    obj = make_object([(0, 0, 0), (1, 0, 0), (0, 1, 0), (1, 1, 0)], (1, 0, 0), program, style=DS.DS_points)
    obj.set_uniforms_callback(lambda prog: obj.set_drawing_style(DS.DS_lines))
    assert primitives_generated(gl, obj.draw) == 2


# ---------------------------------------------------------------- the callback and its conversions


def test_getter_returns_a_new_callable_over_the_callback(gl, program):
    obj = make_object(TRIANGLE, (1, 0, 0), program)
    calls = []

    def f(prog):
        calls.append(prog)
        return "ignored"

    obj.set_uniforms_callback(f)
    first, second = obj.set_uniforms_callback(), obj.set_uniforms_callback()
    assert callable(first) and first is not f and second is not first
    assert first(program) is None
    assert calls == [program] and calls[0] is program
    obj.set_uniforms_callback(None)
    assert obj.set_uniforms_callback() is None
    first(program)  # the callable owns its own copy
    assert len(calls) == 2


def test_getter_callable_refuses_none_and_calls_nothing(program):
    obj = make_object(TRIANGLE, (1, 0, 0), program)
    calls = []
    obj.set_uniforms_callback(calls.append)
    with pytest.raises(TypeError, match="needs a ShaderProg, not None"):
        obj.set_uniforms_callback()(None)
    assert calls == []


@pytest.mark.parametrize("value", [42, "f", V(1, 2, 3)])
def test_setter_refuses_what_is_not_callable_and_keeps_the_callback(gl, program, value):
    obj = make_object(TRIANGLE, (1, 0, 0), program)
    calls = []
    obj.set_uniforms_callback(calls.append)
    with pytest.raises(TypeError):
        obj.set_uniforms_callback(value)
    obj.draw()
    assert calls == [program]


def test_callback_and_what_it_holds_are_released_with_the_object(program):
    class Probe:
        def __call__(self, prog):
            pass

    import weakref

    probe = Probe()
    ref = weakref.ref(probe)
    obj = make_object(TRIANGLE, (1, 0, 0), program)
    obj.set_uniforms_callback(probe)
    del probe
    gc.collect()
    assert ref() is not None
    del obj
    gc.collect()
    assert ref() is None


def _replace_with(new):
    def action(obj, log):
        obj.set_uniforms_callback(new(log) if new else None)
    return action


@pytest.mark.parametrize(
    "action, next_draw_logs",
    [
        (_replace_with(None), []),
        (_replace_with(lambda log: lambda prog: log.append("g")), ["g"]),
        (lambda obj, log: obj.set_uniforms_callback(obj.set_uniforms_callback()), ["f"]),  # itself, through the getter
        (lambda obj, log: [obj.set_uniforms_callback(lambda p: None) for _ in range(50)]
         and obj.set_uniforms_callback(None), []),
    ],
    ids=["clears", "replaces", "reinstalls itself", "replaces many times"],
)
def test_callback_changing_its_own_callback_while_running(gl, program, action, next_draw_logs):
    obj = make_object(TRIANGLE, (1, 0, 0), program)
    log = []
    state = {"first": True}

    def f(prog):
        log.append("f")
        if state.pop("first", False):
            action(obj, log)
            gc.collect()
            log.append("f after")  # the running callback is still whole

    obj.set_uniforms_callback(f)
    assert primitives_generated(gl, obj.draw) == 1
    assert log == ["f", "f after"]
    del log[:]
    obj.draw()
    assert log == next_draw_logs
    assert get_int(gl, gl.GL_CURRENT_PROGRAM) == 0


def test_callback_drawing_its_own_object(gl, program):
    obj = make_object(TRIANGLE, (1, 0, 0), program)
    depth = []

    def f(prog):
        depth.append(len(depth))
        if len(depth) == 1:
            obj.draw()  # draws fully, and undoes its bindings, inside the outer draw
            assert get_int(gl, gl.GL_CURRENT_PROGRAM) == 0

    obj.set_uniforms_callback(f)
    assert primitives_generated(gl, obj.draw) == 2
    assert depth == [0, 1]
    assert get_int(gl, gl.GL_CURRENT_PROGRAM) == 0 and get_int(gl, gl.GL_VERTEX_ARRAY_BINDING) == 0


def test_unbounded_self_drawing_ends_in_recursion_error_not_a_crash():
    from helpers import run_program

    result = run_program("self_drawing_object")
    assert result.returncode == 0, result.stderr
    assert result.stdout.strip() == "RecursionError"


def test_callback_changing_bindings_leaves_the_draw_its_own():
    # An indexed draw after the callback must still read its own indices with
    # its own program, whatever the callback bound.
    from programs.callback_bindings import ACTIONS
    from helpers import run_program

    result = run_program("callback_bindings")
    assert result.returncode == 0, result.stderr
    assert result.stdout.splitlines() == [f"{name}: (255, 0, 0) 0 0" for name in ACTIONS]


# ---------------------------------------------------------------- None refused


@pytest.mark.parametrize("arguments", [
    pytest.param(lambda buffer, program: (None,), id="none"),
    pytest.param(lambda buffer, program: (None, program), id="none, program"),
    pytest.param(lambda buffer, program: (buffer, None), id="buffer, none"),
])
def test_constructors_refuse_none(program, arguments):
    with pytest.raises(TypeError):
        tspy.Object(*arguments(tspy.Buffer([V(0, 0, 0)]), program))


# ---------------------------------------------------------------- errors leave the draw at once


class Boom(Exception):
    pass


class Entry(NamedTuple):
    """Where a draw starts: the draw it calls, given the objects and their scene,
    frame and engine; and whether the depth test is on while it runs (a frame
    turns it on)."""
    draw: Callable
    depth_test: bool


ENTRIES = [
    pytest.param(Entry(lambda objects, scene, frame, engine: objects[0].draw, depth_test=False), id="Object.draw"),
    pytest.param(Entry(lambda objects, scene, frame, engine: scene.draw, depth_test=False), id="Scene.draw"),
    pytest.param(Entry(lambda objects, scene, frame, engine: frame.draw, depth_test=True), id="Frame.draw"),
    pytest.param(Entry(lambda objects, scene, frame, engine: engine.redraw, depth_test=True), id="Engine.redraw"),
]


class GraphDraw:
    """A draw entry that holds on to the scene, frame and engine it was built
    over, so that the graph lives as long as the draw: an object's default
    callback does nothing once its scene is gone."""

    def __init__(self, draw, scene, frame, engine):
        self.draw = draw
        self.graph = (scene, frame, engine)

    def __call__(self):
        self.draw()


def draw_entry(entry, objects):
    """The draw of `entry` over `objects` (one scene, one frame, one engine)."""
    engine, frame, scene = engine_frame_scene(*objects)
    return GraphDraw(entry.draw(objects, scene, frame, engine), scene, frame, engine)


def _assert_left_at_the_callback(gl, program_name, entry):
    assert get_int(gl, gl.GL_CURRENT_PROGRAM) == program_name
    assert get_int(gl, gl.GL_VERTEX_ARRAY_BINDING) != 0
    assert bool(gl.glIsEnabled(gl.GL_DEPTH_TEST)) == entry.depth_test


@pytest.mark.parametrize("entry", ENTRIES)
def test_python_exception_reaches_the_caller_unchanged_and_stops_the_draw(gl, program, entry):
    pid = program_name(gl, program)
    error = Boom("from the callback")
    drawn_later = []

    def f(prog):
        raise error

    first, second = make_object(TRIANGLE, (1, 0, 0), program), make_object(TRIANGLE, (1, 0, 0), program)
    first.set_uniforms_callback(f)
    second.set_uniforms_callback(drawn_later.append)
    draw = draw_entry(entry, [first, second])
    with pytest.raises(Boom) as caught:
        draw()
    assert caught.value is error
    assert drawn_later == []
    _assert_left_at_the_callback(gl, pid, entry)


MVP_NOT_A_MATRIX = """#version 420
layout ( location = 0 ) in vec3 pos;
uniform vec4 mvp;
void main()
{
   gl_Position = vec4(pos, 1.0) + mvp;
}"""

MVP_IN_A_BLOCK = """#version 420
layout ( location = 0 ) in vec3 pos;
layout ( std140 ) uniform mvp
{
   mat4 matrix;
};
void main()
{
   gl_Position = matrix * vec4(pos, 1.0);
}"""


@pytest.mark.parametrize("entry", ENTRIES)
@pytest.mark.parametrize(
    "vertex_source, message",
    [(MVP_NOT_A_MATRIX, "Bad uniform variable [mvp] type!"), (MVP_IN_A_BLOCK, "Uniform [mvp] not present!")],
    ids=["vec4 mvp", "mvp in a block"],
)
def test_uniform_error_of_the_default_callback_is_a_runtime_error(gl, entry, vertex_source, message):
    prog = tspy.ShaderProg(vertex_shader=tspy.Shader(vertex_source, tspy.Shader.ShaderType.VERTEX))
    pid = program_name(gl, prog)
    obj = make_object(TRIANGLE, (1, 0, 0), prog)
    draw = draw_entry(entry, [obj])
    with pytest.raises(RuntimeError) as caught:
        draw()
    assert str(caught.value) == message
    _assert_left_at_the_callback(gl, pid, entry)


@pytest.mark.parametrize("method, expected", [
    pytest.param("draw", ["Draw object"], id="draw"),
    pytest.param("set_drawing_style", ["Set object drawing style"], id="set_drawing_style"),
    pytest.param("set_uniforms_callback", ["Set callback for uniform definition", "Get callback for uniform definition"],
                 id="set_uniforms_callback"),
])
def test_docstrings(method, expected):
    doc = getattr(tspy.Object, method).__doc__
    for text in expected:
        assert "\n" + text + "\n" in doc
