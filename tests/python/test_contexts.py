"""GL objects belong to the context (share group) they were made in. Work on
them while another context is current is refused; a name let go while its
context is not current waits in that context's queue and is deleted at the
engine's next work there; a destroyed context's queue goes with it. Contexts a
host made to share objects are one context for all of this.

Each case runs in a fresh interpreter with contexts of its own, so that no
context of the test session is disturbed and a crash fails only the case."""

import json
import os

import pytest

from helpers import run_python
from docs_snippets import snippet

TESTS = os.path.dirname(os.path.abspath(__file__))

FOREIGN = ("{} was created in another OpenGL context than the one current, whose objects it cannot reach: make "
           "its own context (or one sharing objects with it) current first")
RED, GREEN, BLUE = [255, 0, 0, 255], [0, 255, 0, 255], [0, 0, 255, 255]

PRELUDE = """
import gc, json, os, sys, threading
import numpy as np
sys.path.insert(0, TESTS)
os.environ.setdefault("PYOPENGL_PLATFORM", "egl")
from tessor import HeadlessContext
first_context = HeadlessContext(16, 16)
import tspy
from OpenGL import GL
from lifetime_probe import GLNameWindow

V = tspy.Vec3
K = tspy.Shader.ShaderType
VERTEX = ("#version 420\\nlayout ( location = 0 ) in vec3 pos;\\nlayout ( location = 3 ) in vec3 col;\\n"
          "out vec3 out_col;\\nvoid main() { out_col = col; gl_Position = vec4(pos, 1.0); }\\n")
FRAGMENT = ("#version 420\\nin vec3 out_col;\\nuniform float gain;\\nlayout(std140) uniform Tint { vec4 tint; };\\n"
            "layout ( location = 0 ) out vec4 color;\\n"
            "void main() { color = vec4(out_col * gain, 1.0) + tint * 0.0; }\\n")
CORNERS = [V(-1, -1, 0), V(1, -1, 0), V(1, 1, 0), V(-1, 1, 0)]


def set_gain(program):
    program.uniform_variable("gain").set(1.0)


def graph(color):
    \"\"\"{engine, frame, scene, quad, program, buffer, shaders}: a full-window quad of `color`.\"\"\"
    engine, frame, scene = tspy.Engine(), tspy.Frame(), tspy.Scene()
    engine.add_frame(frame)
    frame.add_scene(scene)
    shaders = [tspy.Shader(VERTEX, K.VERTEX), tspy.Shader(FRAGMENT, K.FRAGMENT)]
    program = tspy.ShaderProg(*shaders)
    buffer = tspy.Buffer(CORNERS, color)
    buffer.add_index_buffer([0, 1, 2, 0, 2, 3])
    quad = tspy.Object(buffer, program)
    quad.set_drawing_style(tspy.Object.DrawingStyle.DS_triangles)
    quad.set_uniforms_callback(set_gain)
    scene.add_object(quad)
    program.uniform_variable("Tint").set([0.0, 0.0, 0.0, 0.0])
    return dict(engine=engine, frame=frame, scene=scene, quad=quad, program=program, buffer=buffer,
                shaders=shaders)


# make() and the window of GL names it took (lifetime_probe.GLNameWindow).
def made_in_window(make):
    window = GLNameWindow()
    made = make()
    window.close()
    return made, window


# How many of the window's names still denote an object, by name space.
def live(window):
    return {space: len(names) for space, names in window.live().items()}


def integer(name):
    return int(GL.glGetIntegerv(name))


def pixel():
    return [int(v) for v in GL.glReadPixels(8, 8, 1, 1, GL.GL_RGBA, GL.GL_UNSIGNED_BYTE)]


def gl_errors():
    errors = []
    while (error := GL.glGetError()) != GL.GL_NO_ERROR:
        errors.append(int(error))
    return errors


def outcome(operation):
    try:
        return ["returned", repr(operation())]
    except BaseException as error:
        return [type(error).__name__, str(error)]
"""


def run_child(body, **format_args):
    result = run_python(f"TESTS = {TESTS!r}\n" + PRELUDE + body.format(**format_args), timeout=60)
    assert (result.returncode, result.stderr) == (0, "")
    return json.loads(result.stdout.splitlines()[-1])


# What one graph takes: vertex, element and uniform block buffers; a vertex
# array; two shaders and a program.
ALL = {"buffers": 3, "vertex arrays": 1, "shaders and programs": 3}


# ---------------------------------------------------------------- deferred deletion

# Ways to let go of the first context's objects while it is not current here.
DROPS = {
    "thread-without-context": """
thread = threading.Thread(target=lambda: (dropped.clear(), gc.collect()))
thread.start()
thread.join()
""",
    "no-context-current": """
first_context.release_current()
dropped.clear()
gc.collect()
first_context.make_current()
""",
    # The second context's first graph has the same GL names as the dropped one:
    # deleting those names there would take the second graph's objects.
    "second-context-current": """
second = HeadlessContext(16, 16)
other, other_window = made_in_window(lambda: graph(V(0, 0, 1)))
dropped.clear()
gc.collect()
other["engine"].redraw()
results["second context"] = [live(other_window), pixel(), gl_errors(), other_window.created() == window.created()]
first_context.make_current()
""",
}

NEXT_USES = {"draw": 'keep["engine"].redraw()', "object-draw": 'keep["quad"].draw()',
             "creation": "tspy.Buffer([V(0, 0, 0)])"}

DEFERRED = """
dropped, window = made_in_window(lambda: [graph(V(1, 0, 0))])
keep = graph(V(0, 1, 0))
dropped[0]["engine"].redraw()
results = {{"made": live(window)}}
{drop}
results["waiting"] = live(window)
{next_use}
results["after the next use"] = live(window)
keep["engine"].redraw()
results["kept"] = [pixel(), gl_errors()]
print(json.dumps(results))
"""


@pytest.mark.parametrize("next_use", NEXT_USES.values(), ids=NEXT_USES.keys())
@pytest.mark.parametrize("drop", DROPS.values(), ids=DROPS.keys())
def test_objects_dropped_away_from_their_context_are_deleted_at_its_next_use(drop, next_use):
    results = run_child(DEFERRED, drop=drop, next_use=next_use)
    expected = {"made": ALL, "waiting": ALL, "after the next use": {}, "kept": [GREEN, []]}
    if "second context" in results:
        # The second context kept every object of its own, and drew with them.
        expected["second context"] = [ALL, BLUE, [], True]
    assert results == expected


GONE = """
dropped = [graph(V(1, 0, 0))]
dropped[0]["engine"].redraw()
second = HeadlessContext(16, 16)
{order}
second.make_current()
other = graph(V(0, 0, 1))
other["engine"].redraw()
results = {{"second": [pixel(), gl_errors()]}}
third = HeadlessContext(16, 16)
new = graph(V(0, 1, 0))
new["engine"].redraw()
results["third"] = [pixel(), gl_errors()]
print(json.dumps(results))
"""

ORDERS = {
    "queued-then-destroyed": "dropped.clear(); gc.collect(); first_context.destroy()",
    "destroyed-then-dropped": "first_context.destroy(); second.make_current(); dropped.clear(); gc.collect()",
    "destroyed-then-dropped-on-a-thread": "first_context.destroy(); "
                                          "thread = threading.Thread(target=lambda: (dropped.clear(), gc.collect())); "
                                          "thread.start(); thread.join()",
}


@pytest.mark.parametrize("order", ORDERS.values(), ids=ORDERS.keys())
def test_a_destroyed_contexts_queue_is_dropped(order):
    assert run_child(GONE, order=order) == {"second": [BLUE, []], "third": [GREEN, []]}


# ---------------------------------------------------------------- another context's objects

REFUSED = """
mine = graph(V(1, 0, 0))
mine["engine"].redraw()
index_count = mine["buffer"].indices_number()
second = HeadlessContext(16, 16)
theirs = graph(V(0, 1, 0))
theirs["engine"].redraw()
blue = graph(V(0, 0, 1))
mixed_scene = tspy.Scene()
mixed_scene.add_object(blue["quad"])
mixed_scene.add_object(mine["quad"])
mixed_engine, mixed_frame = tspy.Engine(), tspy.Frame()
mixed_engine.add_frame(mixed_frame)
mixed_frame.add_scene(mixed_scene)


def set_their_uniform(program):
    mine["program"].uniform_variable("gain").set(0.5)


def draw_with_a_callback_on_their_uniform():
    blue["quad"].set_uniforms_callback(set_their_uniform)
    try:
        blue["quad"].draw()
    finally:
        blue["quad"].set_uniforms_callback(set_gain)


operations = {{
    "Object.draw": mine["quad"].draw,
    "Scene.draw": mine["scene"].draw,
    "Frame.draw": mine["frame"].draw,
    "Engine.redraw": mine["engine"].redraw,
    "Engine.redraw of a scene with both": mixed_engine.redraw,
    "Buffer.bind": mine["buffer"].bind,
    "Buffer.unbind": mine["buffer"].unbind,
    "Buffer.enable_vertex_attribs": mine["buffer"].enable_vertex_attribs,
    "Buffer.disable_vertex_attribs": mine["buffer"].disable_vertex_attribs,
    "Buffer.add_index_buffer": lambda: mine["buffer"].add_index_buffer([0, 1, 2]),
    "Buffer.add_index_buffer(array)": lambda: mine["buffer"].add_index_buffer(np.array([0, 1, 2], np.uint32)),
    "ShaderProg.bind": mine["program"].bind,
    "ShaderProg.unbind": mine["program"].unbind,
    "UniformVariable.set": lambda: mine["program"].uniform_variable("gain").set(0.5),
    "UniformVariable.set(block)": lambda: mine["program"].uniform_variable("Tint").set([1.0, 1.0, 1.0, 1.0]),
    "Object(buffer)": lambda: tspy.Object(mine["buffer"]),
    "Object(buffer, program)": lambda: tspy.Object(theirs["buffer"], mine["program"]),
    "ShaderProg()": lambda: tspy.ShaderProg(theirs["shaders"][0], mine["shaders"][1]),
    "BuiltinObjects.quad": lambda: tspy.BuiltinObjects.quad(CORNERS, V(1, 1, 1), mine["program"]),
    "BuiltinObjects.sphere": lambda: tspy.BuiltinObjects.sphere(V(0, 0, 0), 1.0, V(1, 1, 1), 2, mine["program"]),
}}
results = {{}}
window = GLNameWindow()
for name, operation in operations.items():
    # Nothing in the second context changes: its picture, what is bound, its errors.
    results[name] = [outcome(operation), pixel(), integer(GL.GL_CURRENT_PROGRAM),
                     integer(GL.GL_VERTEX_ARRAY_BINDING), integer(GL.GL_ARRAY_BUFFER_BINDING), gl_errors()]
# A callback failing leaves its object's bindings in place, whatever the failure.
results["UniformVariable.set in a draw"] = outcome(draw_with_a_callback_on_their_uniform)
window.close()
results["objects left in the second context"] = live(window)
theirs["engine"].redraw()
results["second afterwards"] = [pixel(), gl_errors()]
first_context.make_current()
mine["engine"].redraw()
results["first afterwards"] = [pixel(), gl_errors(), mine["buffer"].indices_number() == index_count]
print(json.dumps(results))
"""

REFUSALS = {
    **dict.fromkeys(["Object.draw", "Scene.draw", "Frame.draw", "Engine.redraw", "Engine.redraw of a scene with both",
                     "Buffer.bind", "Buffer.unbind", "Buffer.enable_vertex_attribs", "Buffer.disable_vertex_attribs",
                     "Buffer.add_index_buffer", "Buffer.add_index_buffer(array)", "Object(buffer)"], "Buffer"),
    **dict.fromkeys(["ShaderProg.bind", "ShaderProg.unbind", "Object(buffer, program)", "BuiltinObjects.quad",
                     "BuiltinObjects.sphere"], "ShaderProg"),
    **dict.fromkeys(["UniformVariable.set", "UniformVariable.set(block)"], "UniformVariable"),
    "ShaderProg()": "Shader",
}


@pytest.fixture(scope="module")
def refused():
    return run_child(REFUSED)


@pytest.mark.parametrize("operation", REFUSALS)
def test_another_contexts_object_is_refused_and_nothing_changes(refused, operation):
    assert refused[operation] == [["RuntimeError", FOREIGN.format(REFUSALS[operation])], GREEN, 0, 0, 0, []]


def test_another_contexts_uniform_is_refused_inside_a_draw(refused):
    assert refused["UniformVariable.set in a draw"] == ["RuntimeError", FOREIGN.format("UniformVariable")]


def test_after_refusals_both_contexts_draw_as_before(refused):
    assert (refused["objects left in the second context"], refused["second afterwards"],
            refused["first afterwards"]) == ({}, [GREEN, []], [RED, [], True])


# ---------------------------------------------------------------- share groups

SHARED = """
mine = graph(V(1, 0, 0))
mine["engine"].redraw()
results = {{"handle": tspy.Engine.current_context() == first_context.context}}
shared = HeadlessContext(16, 16, share_with=first_context)
results["shared handle"] = tspy.Engine.current_context() == shared.context
# The first context's objects draw here, and objects made here draw there.
# Vertex arrays are never shared: the buffer makes one of its own here.
mine["engine"].redraw()
results["first's graph in shared"] = [pixel(), gl_errors()]
theirs = graph(V(0, 1, 0))
first_context.make_current()
theirs["engine"].redraw()
results["shared's graph in first"] = [pixel(), gl_errors()]
# Dropped while the other context of the group is current: shared objects go at
# once, the vertex array waits for its own context.
dropped, window = made_in_window(lambda: [graph(V(0, 0, 1))])
dropped[0]["engine"].redraw()
shared.make_current()
dropped.clear()
gc.collect()
results["dropped, in shared"] = live(window)
first_context.make_current()
results["dropped, in first"] = live(window)
mine["engine"].redraw()
results["dropped, in first after a draw"] = live(window)
# A buffer drawn in both contexts: its second vertex array is deleted in the
# context that made it, when that context is next used.
both, window = made_in_window(lambda: [graph(V(0, 0, 1))])
shared.make_current()
shared_window = GLNameWindow()
both[0]["engine"].redraw()
shared_window.close()
first_context.make_current()
both.clear()
gc.collect()
results["in first"] = live(window)
shared.make_current()
results["in shared"] = live(shared_window)
theirs["engine"].redraw()
results["in shared after a draw"] = [live(shared_window), pixel(), gl_errors()]
print(json.dumps(results))
"""


def test_contexts_sharing_objects_are_one_context():
    assert run_child(SHARED) == {
        "handle": True, "shared handle": True, "first's graph in shared": [RED, []],
        "shared's graph in first": [GREEN, []], "dropped, in shared": {}, "dropped, in first": {"vertex arrays": 1},
        "dropped, in first after a draw": {}, "in first": {}, "in shared": {"vertex arrays": 1},
        "in shared after a draw": [{}, GREEN, []]}


LATE = """
# Shares objects with the first context, but the engine is not told yet.
declare = tspy.Engine.share_contexts
tspy.Engine.share_contexts = staticmethod(lambda context, other: None)
late = HeadlessContext(16, 16, share_with=first_context)
tspy.Engine.share_contexts = declare
theirs = graph(V(0, 1, 0))
first_context.make_current()
results = {{"before": outcome(theirs["engine"].redraw)}}
tspy.Engine.share_contexts(late.context, first_context.context)
theirs["engine"].redraw()
results["after"] = [pixel(), gl_errors()]
results["zero"] = outcome(lambda: tspy.Engine.share_contexts(0, first_context.context))
threading_result = []
thread = threading.Thread(target=lambda: threading_result.append(tspy.Engine.current_context()))
thread.start()
thread.join()
results["no context"] = threading_result
print(json.dumps(results))
"""


def test_a_share_declared_after_objects_were_made_joins_them():
    assert run_child(LATE) == {
        "before": ["RuntimeError", FOREIGN.format("Buffer")], "after": [GREEN, []],
        "zero": ["ValueError", "share_contexts() needs two context handles, not 0"], "no context": [0]}


def test_the_readme_example_refuses_then_draws_in_a_share_group():
    result = run_python(snippet("README.md", "share-groups"))
    assert (result.returncode, result.stderr) == (0, "")
    assert result.stdout.splitlines() == [FOREIGN.format("Buffer"), "True"]
