"""Create-and-drop cycles of every tspy class, for tests/python/test_lifetime.py
and benchmarks/lifetime.py. Each cycle builds what it names from shared inputs,
uses it, and lets go of all of it before it returns; each case says how many
GL names one cycle takes from each name space (buffers, vertex arrays, shaders
and programs, textures). Callbacks are module functions, so no cycle makes a reference
cycle through a callback."""

import numpy as np
import tspy
from tessor import Texture, fold_uniforms

from lifetime_probe import NAME_SPACES

V = tspy.Vec3
Kind = tspy.Shader.ShaderType
B = tspy.BuiltinObjects

VERTEX_SOURCE = """#version 420
layout ( location = 0 ) in vec3 pos;
layout ( location = 3 ) in vec3 col;
uniform mat4 mvp;
layout ( std140 ) uniform Tint { vec4 tint; };
out vec3 out_col;
void main() { out_col = col * tint.rgb; gl_Position = mvp * vec4(pos, 1.0); }
"""
FRAGMENT_SOURCE = """#version 420
in vec3 out_col;
uniform float gain;
uniform sampler2D shade;
layout ( location = 0 ) out vec4 color;
void main() { color = vec4(out_col * gain, 1.0) * texture(shade, vec2(0.5)); }
"""
BROKEN_SOURCE = "#version 420\nvoid main() { undeclared = 1.0; }\n"
# Compiles, but leaves the fragment shader's input unwritten: the link fails.
UNLINKABLE_VERTEX_SOURCE = "#version 420\nlayout ( location = 0 ) in vec3 pos;\n" \
                           "void main() { gl_Position = vec4(pos, 1.0); }\n"

# The camera the callbacks upload; made once, so no cycle holds it.
_callback_camera = tspy.Camera(V(0.0, 0.0, 3.0), V(0.0, 0.0, -1.0), V(0.0, 1.0, 0.0))


class CallbackFailure(Exception):
    pass


def upload_mvp(program):
    program.uniform_variable("mvp").set(_callback_camera.model_view_projection_matrix())


def upload_uniforms(program):
    """The uniforms callback of the cycles' own programs."""
    upload_mvp(program)
    program.uniform_variable("gain").set(1.0)
    program.uniform_variable("Tint").set([1.0, 1.0, 1.0, 1.0])


def failing_callback(program):
    raise CallbackFailure("callback failed on purpose")


class Inputs:
    """The argument objects every cycle shares; their reference counts must come
    back to where they were."""

    def __init__(self):
        self.vertices = [V(-0.5, -0.5, 0.0), V(0.5, -0.5, 0.0), V(0.0, 0.5, 0.0), V(0.5, 0.5, 0.0)]
        self.vectors = [V(0.0, 0.0, 1.0)] * 4
        self.positions = np.array([[-0.5, -0.5, 0.0], [0.5, -0.5, 0.0], [0.0, 0.5, 0.0]], dtype=np.float32)
        self.indices = [0, 1, 2, 2, 1, 3]
        self.index_array = np.array(self.indices, dtype=np.uint32)
        self.color = V(0.25, 0.5, 1.0)
        self.origin = V(0.0, 0.0, 0.0)
        self.up, self.right, self.forward = V(0.0, 1.0, 0.0), V(1.0, 0.0, 0.0), V(0.0, 0.0, 1.0)
        self.vertex_source, self.fragment_source = VERTEX_SOURCE, FRAGMENT_SOURCE
        self.keys = [False] * 256
        self.texels = np.full((1, 1, 4), 255, dtype=np.uint8)

    def watched(self):
        values = dict(vars(self))
        values["vertices[0]"] = self.vertices[0]
        values["upload_uniforms"] = upload_uniforms
        values["upload_mvp"] = upload_mvp
        values["failing_callback"] = failing_callback
        return values


def own_program(inputs):
    return tspy.ShaderProg(tspy.Shader(inputs.vertex_source, Kind.VERTEX),
                           tspy.Shader(inputs.fragment_source, Kind.FRAGMENT))


# ---------------------------------------------------------------- one class at a time

def vec3(i):
    v = V(1.0, 2.0, 3.0)
    w = (v + i.origin) * 2.0 - v / 2.0
    w += i.up
    w -= -i.right
    w.x = w.y * w.z
    str(w)


def camera(i):
    c = tspy.Camera(i.origin, i.forward, i.up)
    c.width(64)
    c.height(48)
    c.pos(i.right)
    c.look_at(i.origin)
    c.rotate(0.25, i.up)
    c.move(i.forward)
    c.model_view_projection_matrix(), c.normal_matrix(), c.projection_matrix(), c.model_view_matrix()
    c.dir(), c.up(), c.right(), c.pos(), c.look_at()


def buffer(i):
    b = tspy.Buffer(i.vertices, i.color)
    b.bind()
    b.enable_vertex_attribs()
    b.disable_vertex_attribs()
    b.unbind()


def buffer_of_positions(i):
    tspy.Buffer(i.vertices)


def buffer_with_vectors(i):
    tspy.Buffer(i.vertices, i.vectors, i.color)


def buffer_from_array(i):
    tspy.Buffer(i.positions, i.color)


def buffer_with_index_buffer(i):
    tspy.Buffer(i.vertices, i.color).add_index_buffer(i.indices)


def buffer_with_index_buffer_replaced(i):
    b = tspy.Buffer(i.vertices, i.color)
    b.add_index_buffer(i.indices)
    b.add_index_buffer(i.index_array)


def refused_arguments(i):
    """Calls refused before or after GL work: each leaves nothing behind."""
    refusals = [
        lambda: tspy.Buffer([i.origin, "not a Vec3"], i.color),
        lambda: tspy.Buffer(i.positions[:, :2], i.color),
        lambda: tspy.Buffer(i.vertices, i.vectors[:1], i.color),
        lambda: tspy.Buffer(i.vertices, i.color).add_index_buffer([0, 1, 99]),
        lambda: tspy.ShaderProg(),
        lambda: tspy.Object(None),
        lambda: B.sphere(i.origin, 1.0, i.color, -1),
    ]
    for refusal in refusals:
        try:
            refusal()
        except (TypeError, ValueError, RuntimeError):
            pass
        else:
            raise AssertionError("the call was not refused")


def shader(i):
    tspy.Shader(i.vertex_source, Kind.VERTEX).id()


def shader_failing_to_compile(i):
    try:
        tspy.Shader(BROKEN_SOURCE, Kind.FRAGMENT)
    except RuntimeError:
        pass


def shader_prog(i):
    own_program(i)


def shader_prog_failing_to_link(i):
    try:
        tspy.ShaderProg(tspy.Shader(UNLINKABLE_VERTEX_SOURCE, Kind.VERTEX),
                        tspy.Shader(i.fragment_source, Kind.FRAGMENT))
    except RuntimeError:
        pass


def default_program(i):
    tspy.ShaderProg.create_default()


def uniform_variables(i):
    program = own_program(i)
    program.bind()
    upload_uniforms(program)
    program.uniform_variable("gain").set(0.5)
    assert program.uniform_variable("missing") is None
    try:
        program.uniform_variable("gain").set(i.color)  # the wrong type
    except RuntimeError:
        pass
    program.unbind()


def object_with_default_program(i):
    o = tspy.Object(tspy.Buffer(i.vertices, i.color))
    o.set_drawing_style(tspy.Object.DrawingStyle.DS_triangles)


def object_with_callback(i):
    program = own_program(i)
    o = tspy.Object(tspy.Buffer(i.vertices, i.color), program)
    o.set_uniforms_callback(upload_uniforms)
    program.bind()
    o.set_uniforms_callback()(program)
    program.unbind()
    o.set_uniforms_callback(failing_callback)
    o.set_uniforms_callback(None)


def scene(i):
    s = tspy.Scene()
    s.set_camera(tspy.Camera(i.origin))
    s.get_camera().width(64)
    point = B.point(i.origin, i.color)
    s.add_object(point)
    s.add_object(tspy.Object(tspy.Buffer(i.vertices, i.color), own_program(i)))
    default_callback = point.set_uniforms_callback()
    program = tspy.ShaderProg.create_default()
    program.bind()
    default_callback(program)
    program.unbind()


def frame(i):
    f = tspy.Frame()
    f.add_scene(tspy.Scene())
    f.enable_depth_test(False)
    f.set_background_color(i.color)
    f.resize(64, 64)


def engine(i):
    e = tspy.Engine()
    e.add_frame(tspy.Frame())
    e.resize(64, 64)
    e.redraw()


def user_mouse_camera(i):
    controller = tspy.UserMouseCamera(tspy.Camera(i.origin, i.forward, i.up))
    controller.process_mouse_press(10, 10, True, True)
    controller.process_cursore_movement(20, 15)
    controller.process_mouse_press(20, 15, True, False)
    controller.process_wheel(2)
    controller.process_keyboard(i.keys)


def builtin(name):
    def make(i):
        factories = {
            "point": lambda: B.point(i.origin, i.color),
            "line": lambda: B.line(i.origin, i.up, i.color),
            "triangle": lambda: B.triangle(i.vertices[:3], i.color),
            "quad": lambda: B.quad(i.vertices, i.color),
            "box": lambda: B.box(i.origin, i.up, i.right, i.forward, i.color),
            "sphere": lambda: B.sphere(i.origin, 1.0, i.color, 3),
            "point_cloud": lambda: B.point_cloud(i.positions, i.color),
        }
        factories[name]().draw()

    make.__name__ = f"builtin_{name}"
    return make


def draws(i):
    """Every draw entry point, on a graph holding an object with the callback above."""
    e, f, s = tspy.Engine(), tspy.Frame(), tspy.Scene()
    e.add_frame(f)
    f.add_scene(s)
    o = tspy.Object(tspy.Buffer(i.vertices, i.color), own_program(i))
    o.set_uniforms_callback(upload_uniforms)
    s.add_object(o)
    s.add_object(B.quad(i.vertices, i.color))
    e.resize(64, 64)
    o.draw()
    s.draw()
    f.draw()
    e.redraw()


FOLDING_VERTEX_SOURCE = """#version 420
layout ( location = 0 ) in vec3 pos;
uniform int flip;
uniform float gain;
flat out vec2 v;
void main() { v = vec2(flip, gain); gl_Position = vec4(pos, 1.0); }
"""
FOLDING_FRAGMENT_SOURCE = """#version 420
flat in vec2 v;
layout ( location = 0 ) out vec4 color;
void main() { color = v.x > 0.5 ? vec4(v.y) : vec4(1.0); }
"""


def folded_program(i):
    """A program folded at its first draw, relinked with one uniform live by an
    object's own value, then with none folded by a value of the program's."""
    e, f, s = tspy.Engine(), tspy.Frame(), tspy.Scene()
    e.add_frame(f)
    f.add_scene(s)
    program = tspy.ShaderProg(tspy.Shader(FOLDING_VERTEX_SOURCE, Kind.VERTEX),
                              tspy.Shader(FOLDING_FRAGMENT_SOURCE, Kind.FRAGMENT))
    fold_uniforms(program, ["flip", "gain"])
    o = tspy.Object(tspy.Buffer(i.vertices, i.color), program)
    s.add_object(o)
    e.resize(64, 64)
    e.redraw()
    o.set_uniform("flip", 1)
    e.redraw()
    program.bind()
    program.uniform_variable("gain").set(0.5)
    program.unbind()
    e.redraw()


def redraw_with_failing_callback(i):
    """A callback's exception leaves the program in use; the next good redraw
    takes it out of use again, so dropping the graph deletes everything."""
    e, f, s = tspy.Engine(), tspy.Frame(), tspy.Scene()
    e.add_frame(f)
    f.add_scene(s)
    o = B.triangle(i.vertices[:3], i.color)
    o.set_uniforms_callback(failing_callback)
    s.add_object(o)
    try:
        e.redraw()
    except CallbackFailure:
        pass
    o.set_uniforms_callback(upload_mvp)
    e.redraw()


def changing_graph(i):
    """A scene changed after it is built: own uniform values (a plain one and a
    block), an object hidden and one taken out, vertices written in place and
    given anew, a scene and a frame taken out, a pick, all interleaved with draws."""
    e, f, s = tspy.Engine(), tspy.Frame(), tspy.Scene()
    e.add_frame(f)
    f.add_scene(s)
    program = own_program(i)
    b = tspy.Buffer(i.vertices, i.color)
    b.add_index_buffer(i.indices)
    o = tspy.Object(b, program)
    o.set_drawing_style(tspy.Object.DrawingStyle.DS_triangles)
    o.set_uniform("gain", 0.5)
    o.set_uniform("Tint", [1.0, 1.0, 1.0, 1.0])
    s.add_object(o)
    s.add_object(o)
    point = B.point(i.origin, i.color)
    s.add_object(point)
    e.resize(64, 64)
    e.redraw()
    e.pick(32, 32)
    point.set_visible(False)
    b.update(0, i.positions, offset=1)
    b.set_vertices(i.vertices, i.vectors, i.color)
    e.redraw()
    s.remove_object(o)
    e.redraw()
    f.remove_scene(s)
    e.remove_frame(f)
    e.redraw()


# Each cycle and the GL names it takes: (buffers, vertex arrays, shaders and
# programs, textures), the spaces past the end of a tuple taking none.
# A program built from two new shaders takes three names; one with the Tint block
# also a buffer for the block.
# changing_graph: its program and block, its buffer and index list, the point and
# its default program, the buffer set_vertices builds to take the store of, and
# the engine's pick program.
CASES = [
    (vec3, (0, 0, 0)),
    (camera, (0, 0, 0)),
    (buffer, (1, 1, 0)),
    (buffer_of_positions, (1, 1, 0)),
    (buffer_with_vectors, (1, 1, 0)),
    (buffer_from_array, (1, 1, 0)),
    (buffer_with_index_buffer, (2, 1, 0)),
    (buffer_with_index_buffer_replaced, (3, 1, 0)),
    # The buffer refused an index list, and the element store its indices were
    # checked into while they were copied (deleted with the refusal).
    (refused_arguments, (2, 1, 0)),
    (shader, (0, 0, 1)),
    (shader_failing_to_compile, (0, 0, 1)),
    (shader_prog, (1, 0, 3)),
    (shader_prog_failing_to_link, (0, 0, 3)),
    (default_program, (0, 0, 3)),
    (uniform_variables, (1, 0, 3)),
    (object_with_default_program, (1, 1, 3)),
    (object_with_callback, (2, 1, 3)),
    (scene, (3, 2, 9)),
    (frame, (0, 0, 0)),
    (engine, (0, 0, 0)),
    (user_mouse_camera, (0, 0, 0)),
    (builtin("point"), (1, 1, 3)),
    (builtin("line"), (1, 1, 3)),
    (builtin("triangle"), (1, 1, 3)),
    (builtin("quad"), (2, 1, 3)),
    (builtin("box"), (2, 1, 3)),
    (builtin("sphere"), (2, 1, 3)),
    (builtin("point_cloud"), (1, 1, 3)),
    (draws, (4, 2, 6)),
    # The program and its two shaders; a vertex and a fragment shader for its
    # first folded link, and a vertex shader for the second (the fragment
    # source, which declares neither uniform, is the same rewriting: its shader
    # is shared).
    (folded_program, (1, 1, 6)),
    (redraw_with_failing_callback, (1, 1, 3)),
    (changing_graph, (5, 3, 9)),
]


# ---------------------------------------------------------------- one whole graph

def full_graph(i, program=None):
    """An engine with a frame, a scene, its camera driven by a mouse controller,
    one object of every factory and one with a program of its own and a
    callback and a texture, drawn once. The objects share `program`, or a program compiled
    for the cycle when none is given; the point takes the default program.
    Compiling and first drawing a new program is most of a cycle's time."""
    e, f, s = tspy.Engine(), tspy.Frame(), tspy.Scene()
    e.add_frame(f)
    f.add_scene(s)
    f.set_background_color(i.color)
    controller = tspy.UserMouseCamera(s.get_camera())
    controller.process_mouse_press(10, 10, False, True)
    controller.process_cursore_movement(12, 14)
    controller.process_wheel(1)
    if program is None:
        program = own_program(i)
    b = tspy.Buffer(i.vertices, i.vectors, i.color)
    b.add_index_buffer(i.indices)
    o = tspy.Object(b, program)
    o.set_uniforms_callback(upload_uniforms)
    o.set_texture("shade", Texture(i.texels))
    s.add_object(o)
    s.add_object(B.point(i.origin, i.color))
    s.add_object(B.line(i.origin, i.up, i.color, program))
    s.add_object(B.triangle(i.vertices[:3], i.color, program))
    s.add_object(B.quad(i.vertices, i.color, program))
    s.add_object(B.box(i.origin + i.up, i.up, i.right, i.forward, i.color, program))
    s.add_object(B.sphere(i.origin, 1.0, i.color, 3, program))
    s.add_object(B.point_cloud(i.positions, i.color, program))
    e.resize(64, 64)
    e.redraw()


# GL names one full graph takes, with a program of its own and with one given.
FULL_GRAPH_NAMES = {"own program": (13, 8, 6, 1), "given program": (12, 8, 3, 1)}


def names_per_space(counts, cycles=1):
    """{name space: names taken} over `cycles` runs of a cycle taking `counts`
    (a tuple of CASES or FULL_GRAPH_NAMES), every space of NAME_SPACES present."""
    counts = tuple(counts) + (0,) * (len(NAME_SPACES) - len(counts))
    return {space: count * cycles for space, count in zip(NAME_SPACES, counts)}
