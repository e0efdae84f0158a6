"""A host that handles its GL context and its interpreter carelessly around the
engine: GL work from a thread with no current context, a context released or
destroyed under live objects, an interpreter ending with everything alive, a
second engine and a second context, and a callback failing on every picture.
Each case runs in a fresh interpreter under a timeout, so a crash or a hang
fails the case; each must end with status 0 and nothing on stderr.

What the engine does about it: creating a GL object (Buffer and its index
buffers, Shader, ShaderProg, and through them Object and the factories) on a
thread with no current context raises the RuntimeError of a missing GL, and
changes nothing; drawing and uploading there do nothing, as every GL call on
such a thread does."""

import json

import pytest

from helpers import run_python

NOT_AVAILABLE = ("OpenGL is not available: a current OpenGL context is needed, and an Engine must be constructed "
                 "while it is current")
TIMEOUT = 60
RED, GREEN, BLUE = [255, 0, 0, 255], [0, 255, 0, 255], [0, 0, 255, 255]
FOREIGN = ("Buffer was created in another OpenGL context than the one current, whose objects it cannot reach: make "
           "its own context (or one sharing objects with it) current first")

PRELUDE = """
import gc, json, os, sys, threading
os.environ.setdefault("PYOPENGL_PLATFORM", "egl")
from tessor import HeadlessContext
context = HeadlessContext(16, 16)
import tspy
from OpenGL import GL

V = tspy.Vec3
K = tspy.Shader.ShaderType
VERTEX = ("#version 420\\nlayout ( location = 0 ) in vec3 pos;\\nlayout ( location = 3 ) in vec3 col;\\n"
          "out vec3 out_col;\\nvoid main() { out_col = col; gl_Position = vec4(pos, 1.0); }\\n")
FRAGMENT = ("#version 420\\nin vec3 out_col;\\nuniform float gain;\\nlayout ( location = 0 ) out vec4 color;\\n"
            "void main() { color = vec4(out_col * gain, 1.0); }\\n")


def set_gain(program):
    program.uniform_variable("gain").set(1.0)


def graph(color):
    \"\"\"[engine, frame, scene, a full-window quad of `color`, its program].\"\"\"
    engine, frame, scene = tspy.Engine(), tspy.Frame(), tspy.Scene()
    engine.add_frame(frame)
    frame.add_scene(scene)
    program = tspy.ShaderProg(tspy.Shader(VERTEX, K.VERTEX), tspy.Shader(FRAGMENT, K.FRAGMENT))
    quad = tspy.BuiltinObjects.quad([V(-1, -1, 0), V(1, -1, 0), V(1, 1, 0), V(-1, 1, 0)], color, program)
    quad.set_uniforms_callback(set_gain)
    scene.add_object(quad)
    return [engine, frame, scene, quad, program]


def pixel():
    return list(GL.glReadPixels(8, 8, 1, 1, GL.GL_RGBA, GL.GL_UNSIGNED_BYTE))


def gl_errors():
    errors = []
    while (error := GL.glGetError()) != GL.GL_NO_ERROR:
        errors.append(int(error))
    return errors


def drop(holder):
    holder.clear()
    gc.collect()


def outcome(operation):
    try:
        return ["returned", repr(operation())]
    except BaseException as error:
        return [type(error).__name__, str(error)]
"""


def run_child(body, **format_args):
    """Runs PRELUDE and `body` in a fresh interpreter; returns the JSON the body
    printed last."""
    result = run_python(PRELUDE + body.format(**format_args), timeout=TIMEOUT)
    assert (result.returncode, result.stderr) == (0, "")
    return json.loads(result.stdout.splitlines()[-1])


# ---------------------------------------------------------------- a thread without a context

THREAD = """
engine, frame, scene, quad, program = graph(V(1, 0, 0))
engine.redraw()
callback_threads = []


def recording_callback(program):
    callback_threads.append(threading.current_thread().name)
    set_gain(program)


quad.set_uniforms_callback(recording_callback)
buffer = tspy.Buffer([V(0, 0, 0)], V(1, 1, 1))
vertex_shader, fragment_shader = tspy.Shader(VERTEX, K.VERTEX), tspy.Shader(FRAGMENT, K.FRAGMENT)
dropped_on_thread = [graph(V(0, 0, 1))]
operations = {{
    "Engine()": tspy.Engine,
    "Buffer()": lambda: tspy.Buffer([V(0, 0, 0)], V(1, 1, 1)),
    "Buffer.add_index_buffer": lambda: buffer.add_index_buffer([0]),
    "Shader()": lambda: tspy.Shader(VERTEX, K.VERTEX),
    "ShaderProg()": lambda: tspy.ShaderProg(vertex_shader, fragment_shader),
    "ShaderProg.create_default": tspy.ShaderProg.create_default,
    "Object()": lambda: tspy.Object(buffer),
    "BuiltinObjects.sphere": lambda: tspy.BuiltinObjects.sphere(V(0, 0, 0), 1.0, V(1, 1, 1), 2, program),
    "Object.draw": quad.draw,
    "Scene.draw": scene.draw,
    "Frame.draw": frame.draw,
    "Engine.redraw": engine.redraw,
    "Engine.resize": lambda: engine.resize(4, 4),
    "Frame.set_background_color": lambda: frame.set_background_color(V(0, 1, 0)),
    "ShaderProg.bind": program.bind,
    "UniformVariable.set": lambda: program.uniform_variable("gain").set(0.5),
    "dropping a graph": lambda: drop(dropped_on_thread),
}}
results = {{}}


def run():
    for name, operation in operations.items():
        results[name] = outcome(operation)


thread = threading.Thread(target=run, name="no-context", daemon=True)
thread.start()
thread.join({timeout})
# The main thread's context saw none of it: same viewport, same clear colour,
# no errors, and the engine draws as before.
engine.redraw()
results["afterwards"] = [thread.is_alive(), pixel(), [int(v) for v in GL.glGetIntegerv(GL.GL_VIEWPORT)],
                         [float(v) for v in GL.glGetFloatv(GL.GL_COLOR_CLEAR_VALUE)], gl_errors(),
                         buffer.have_idx_buffer(), callback_threads]
print(json.dumps(results))
"""

THREAD_OUTCOMES = {
    **dict.fromkeys(["Engine()", "Buffer()", "Buffer.add_index_buffer", "Shader()", "ShaderProg()",
                     "ShaderProg.create_default", "Object()", "BuiltinObjects.sphere"],
                    ["RuntimeError", NOT_AVAILABLE]),
    **dict.fromkeys(["Object.draw", "Scene.draw", "Frame.draw", "Engine.redraw", "Engine.resize",
                     "Frame.set_background_color", "ShaderProg.bind", "UniformVariable.set", "dropping a graph"],
                    ["returned", "None"]),
    # The thread ended; red as before; the surface's viewport and the initial clear
    # colour; no errors; the refused index buffer was not added; the callback ran
    # once per draw on the thread, then once on the main thread.
    "afterwards": [False, RED, [0, 0, 16, 16], [0.0] * 4, [], False, ["no-context"] * 4 + ["MainThread"]],
}


@pytest.fixture(scope="module")
def thread_results():
    return run_child(THREAD, timeout=TIMEOUT // 2)


@pytest.mark.parametrize("name", THREAD_OUTCOMES)
def test_gl_work_on_a_thread_without_a_context(thread_results, name):
    assert thread_results[name] == THREAD_OUTCOMES[name]


# ---------------------------------------------------------------- the context goes first

# How the host lets go of its context, and what that shows on the way.
LET_GO = {
    "released": ("context.release_current()", {}),
    "destroyed": ("context.destroy()", {}),
    # EGL keeps a context destroyed while current until it is released: the
    # engine keeps drawing into it till then.
    "destroyed-while-current": ("context._egl.eglDestroyContext(context.display, context.context); "
                                "results['drawn while destroyed'] = (outcome(engine.redraw), pixel()); "
                                "context.release_current()",
                                {"drawn while destroyed": [["returned", "None"], RED]}),
}

CONTEXT_GONE = """
live = graph(V(1, 0, 0))
engine, quad = live[0], live[3]
engine.redraw()
results = {{"before": pixel()}}
{let_go}
results["Engine.redraw"] = outcome(engine.redraw)
results["Object.draw"] = outcome(quad.draw)
results["Buffer()"] = outcome(lambda: tspy.Buffer([V(0, 0, 0)]))
del engine, quad
results["dropped"] = outcome(lambda: drop(live))
# A new context and engine work as if nothing had happened.
second = HeadlessContext(16, 16)
engine, frame, scene, quad, program = graph(V(0, 1, 0))
engine.redraw()
results["new context"] = [pixel(), gl_errors()]
print(json.dumps(results))
"""


@pytest.mark.parametrize("let_go, shown", LET_GO.values(), ids=LET_GO.keys())
def test_context_let_go_under_live_objects(let_go, shown):
    # Drawing afterwards does nothing, creating is refused, dropping is harmless.
    assert run_child(CONTEXT_GONE, let_go=let_go) == {
        "before": RED, **shown, "Engine.redraw": ["returned", "None"], "Object.draw": ["returned", "None"],
        "Buffer()": ["RuntimeError", NOT_AVAILABLE], "dropped": ["returned", "None"], "new context": [GREEN, []]}


# ---------------------------------------------------------------- the interpreter ends first

EXIT = """
engine, frame, scene, quad, program = graph(V(1, 0, 0))
camera = scene.get_camera()


def upload_mvp(program):
    program.uniform_variable("mvp").set(camera.model_view_projection_matrix())


for factory in (lambda: tspy.BuiltinObjects.sphere(V(0, 0, 0), 1.0, V(1, 1, 1), 3),
                lambda: tspy.BuiltinObjects.box(V(0, 0, 0), V(0, 1, 0), V(1, 0, 0), V(0, 0, 1), V(1, 1, 1))):
    shape = factory()
    shape.set_uniforms_callback(upload_mvp)
    scene.add_object(shape)
# A callback that holds its own object: a reference cycle through the engine.
held = tspy.BuiltinObjects.point(V(0, 0, 0), V(1, 1, 1))
held.set_uniforms_callback(lambda program, held=held: upload_mvp(program))
scene.add_object(held)
loose = tspy.Buffer([V(0, 0, 0)], V(1, 1, 1))
loose.add_index_buffer([0])
default_program = tspy.ShaderProg.create_default()
engine.redraw()
print(json.dumps(pixel()))
{context_at_exit}
"""

CONTEXT_AT_EXIT = {"current": "", "released": "context.release_current()", "destroyed": "context.destroy()",
                   "current-sys.exit": "sys.exit(0)"}


@pytest.mark.parametrize("context_at_exit", CONTEXT_AT_EXIT.values(), ids=CONTEXT_AT_EXIT.keys())
def test_interpreter_exits_with_everything_alive(context_at_exit):
    assert run_child(EXIT, context_at_exit=context_at_exit) == RED


# ---------------------------------------------------------------- more engines and contexts

TWO_ENGINES = """
first = graph(V(1, 0, 0))
second = graph(V(0, 1, 0))
results = {{}}
first[0].redraw()
results["first"] = pixel()
second[0].redraw()
results["second"] = pixel()
# One engine drawing the other's frame, after its own engine has gone.
first_frame = first[1]
del first
second[0].add_frame(first_frame)
second[0].redraw()
results["first frame last"] = [pixel(), gl_errors()]
print(json.dumps(results))
"""


def test_engine_constructed_twice_on_one_context():
    assert run_child(TWO_ENGINES) == {"first": RED, "second": GREEN, "first frame last": [RED, []]}


# Objects of the first context used and dropped while a second one is current.
# Names are counted per context, so the first context's names stand for the
# second's objects there: drawing is refused, and the dropped names wait for the
# first context (tests/python/test_contexts.py has the details). Nothing may
# crash, and each context keeps working.
TWO_CONTEXTS = """
first = graph(V(1, 0, 0))
first[0].redraw()
results = {{"first": pixel()}}
second_context = HeadlessContext(16, 16)
second = graph(V(0, 1, 0))
second[0].redraw()
results["second"] = pixel()
results["first drawn in second"] = outcome(first[0].redraw)
results["first dropped in second"] = outcome(lambda: drop(first))
gl_errors()
third = graph(V(0, 0, 1))
third[0].redraw()
results["new in second"] = [pixel(), gl_errors()]
context.make_current()
again = graph(V(1, 0, 0))
again[0].redraw()
results["new in first"] = [pixel(), gl_errors()]
print(json.dumps(results))
"""


def test_objects_of_one_context_used_and_dropped_in_another():
    assert run_child(TWO_CONTEXTS) == {
        "first": RED, "second": GREEN, "first drawn in second": ["RuntimeError", FOREIGN],
        "first dropped in second": ["returned", "None"], "new in second": [BLUE, []], "new in first": [RED, []]}


# ---------------------------------------------------------------- a callback failing on every picture

FAILING_CALLBACK = """
engine, frame, scene, quad, program = graph(V(0, 1, 0))


class Failure(Exception):
    pass


raised = []


def failing(program):
    {failure}


quad.set_uniforms_callback(failing)
gc.collect()
references, objects = sys.getrefcount(failing), len(gc.get_objects())
reached = []
for _ in range(1000):
    try:
        engine.redraw()
    except BaseException as error:
        # Text, which the collector does not track, so only leftovers are counted.
        reached.append(json.dumps(error is raised[-1] if raised else [type(error).__name__, str(error)]))
results = {{"reached": sorted(set(reached)), "count": len(reached)}}
raised.clear()
gc.collect()
results["leftover"] = [sys.getrefcount(failing) - references, len(gc.get_objects()) - objects < 100]
quad.set_uniforms_callback(set_gain)
engine.redraw()
results["fixed"] = [pixel(), gl_errors(), int(GL.glGetIntegerv(GL.GL_CURRENT_PROGRAM)),
                    int(GL.glGetIntegerv(GL.GL_VERTEX_ARRAY_BINDING))]
print(json.dumps(results))
"""

FAILURES = {
    "python-exception": ("raised.append(Failure('failed on purpose')); raise raised[-1]", True),
    "keyboard-interrupt": ("raised.append(KeyboardInterrupt()); raise raised[-1]", True),
    "uniform-error": ("program.uniform_variable('gain').set(V(1, 1, 1))",
                      ["RuntimeError", "Bad uniform variable [gain] type!"]),
}


@pytest.mark.parametrize("failure, reached", FAILURES.values(), ids=FAILURES.keys())
def test_callback_failing_on_every_redraw(failure, reached):
    results = run_child(FAILING_CALLBACK, failure=failure)
    # Every one of the 1000 failures reached the caller as itself; nothing piled
    # up; and once the callback is fixed the engine draws and unbinds as before.
    assert results == {"reached": [json.dumps(reached)], "count": 1000, "leftover": [0, True],
                       "fixed": [GREEN, [], 0, 0]}
