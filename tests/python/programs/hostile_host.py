"""Run by test_hostile_host: one case of a host that handles its GL context and
its interpreter carelessly around the engine, in an interpreter of its own so
that a crash or a hang fails only that case. Prints what it found as JSON on
its last line.

    python3 hostile_host.py thread JOIN_SECONDS
    python3 hostile_host.py context-gone released|destroyed|destroyed-while-current
    python3 hostile_host.py exit current|released|destroyed|current-sys.exit
    python3 hostile_host.py two-engines|two-contexts
    python3 hostile_host.py failing-callback python-exception|keyboard-interrupt|uniform-error
"""

import gc
import json
import sys
import threading

import tspy
from host_setup import (CORNERS, GL, VERTEX, K, V, drop, gl_errors, new_context, outcome, pixel, report, run_case,
                        set_gain)

FRAGMENT = ("#version 420\nin vec3 out_col;\nuniform float gain;\nlayout ( location = 0 ) out vec4 color;\n"
            "void main() { color = vec4(out_col * gain, 1.0); }\n")


def graph(color):
    """[engine, frame, scene, a full-window quad of `color`, its program]."""
    engine, frame, scene = tspy.Engine(), tspy.Frame(), tspy.Scene()
    engine.add_frame(frame)
    frame.add_scene(scene)
    program = tspy.ShaderProg(tspy.Shader(VERTEX, K.VERTEX), tspy.Shader(FRAGMENT, K.FRAGMENT))
    quad = tspy.BuiltinObjects.quad(CORNERS, color, program)
    quad.set_uniforms_callback(set_gain)
    scene.add_object(quad)
    return [engine, frame, scene, quad, program]


# ---------------------------------------------------------------- a thread without a context

def thread(context, join_seconds):
    """Every kind of GL work done on a thread that has no current context."""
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
    operations = {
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
    }
    results = {}

    def run():
        for name, operation in operations.items():
            results[name] = outcome(operation)

    worker = threading.Thread(target=run, name="no-context", daemon=True)
    worker.start()
    worker.join(float(join_seconds))
    # The main thread's context saw none of it: its viewport, its clear colour
    # and its errors are untouched, and the engine still draws its red quad.
    engine.redraw()
    results["afterwards"] = [worker.is_alive(), pixel(), [int(v) for v in GL.glGetIntegerv(GL.GL_VIEWPORT)],
                             [float(v) for v in GL.glGetFloatv(GL.GL_COLOR_CLEAR_VALUE)], gl_errors(),
                             buffer.have_idx_buffer(), callback_threads]
    report(results)


# ---------------------------------------------------------------- the context goes first

def released(context, engine, results):
    context.release_current()


def destroyed(context, engine, results):
    context.destroy()


def destroyed_while_current(context, engine, results):
    # EGL keeps a context destroyed while current until it is released: the
    # engine keeps drawing into it till then.
    context._egl.eglDestroyContext(context.display, context.context)
    results["drawn while destroyed"] = (outcome(engine.redraw), pixel())
    context.release_current()


# How the host lets go of its context, and what that shows on the way.
LET_GO = {"released": released, "destroyed": destroyed, "destroyed-while-current": destroyed_while_current}


def context_gone(context, let_go):
    """A graph drawn, created in and dropped after its context was let go."""
    live = graph(V(1, 0, 0))
    engine, quad = live[0], live[3]
    engine.redraw()
    results = {"before": pixel()}
    LET_GO[let_go](context, engine, results)
    results["Engine.redraw"] = outcome(engine.redraw)
    results["Object.draw"] = outcome(quad.draw)
    results["Buffer()"] = outcome(lambda: tspy.Buffer([V(0, 0, 0)]))
    del engine, quad
    results["dropped"] = outcome(lambda: drop(live))
    # A new context and engine work as if nothing had happened.
    second = new_context()  # noqa: F841 (current while the new graph draws)
    engine, frame, scene, quad, program = graph(V(0, 1, 0))
    engine.redraw()
    results["new context"] = [pixel(), gl_errors()]
    report(results)


# ---------------------------------------------------------------- the interpreter ends first

# What the exit case leaves for the interpreter's own ending to take apart.
LEFT_ALIVE = {}

CONTEXT_AT_EXIT = {"current": lambda context: None, "released": lambda context: context.release_current(),
                   "destroyed": lambda context: context.destroy(), "current-sys.exit": lambda context: sys.exit(0)}


def exit_with_everything_alive(context, context_at_exit):
    """A graph of several objects, factories' shapes with Python callbacks, a
    reference cycle through the engine, a loose buffer and program: all of it
    still alive, the context as `context_at_exit` says, when the interpreter ends."""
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
    LEFT_ALIVE.update(locals())
    report(pixel())
    CONTEXT_AT_EXIT[context_at_exit](context)


# ---------------------------------------------------------------- more engines and contexts

def two_engines(context):
    """Two engines on one context, the second drawing the first's frame after
    the first has gone."""
    first = graph(V(1, 0, 0))
    second = graph(V(0, 1, 0))
    results = {}
    first[0].redraw()
    results["first"] = pixel()
    second[0].redraw()
    results["second"] = pixel()
    first_frame = first[1]
    del first
    second[0].add_frame(first_frame)
    second[0].redraw()
    results["first frame last"] = [pixel(), gl_errors()]
    report(results)


def two_contexts(context):
    """Objects of the first context used and dropped while a second one is current."""
    first = graph(V(1, 0, 0))
    first[0].redraw()
    results = {"first": pixel()}
    second_context = new_context()  # noqa: F841 (current from here on, till the first is made current again)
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
    report(results)


# ---------------------------------------------------------------- a callback failing on every picture

class Failure(Exception):
    pass


def raise_failure(raised, program):
    raised.append(Failure("failed on purpose"))
    raise raised[-1]


def raise_keyboard_interrupt(raised, program):
    raised.append(KeyboardInterrupt())
    raise raised[-1]


def set_a_vector_into_a_float(raised, program):
    program.uniform_variable("gain").set(V(1, 1, 1))


# How the callback fails; what it raises itself goes into `raised`, so that
# what reaches the caller can be told to be that very exception.
FAILURES = {"python-exception": raise_failure, "keyboard-interrupt": raise_keyboard_interrupt,
            "uniform-error": set_a_vector_into_a_float}


def failing_callback(context, failure):
    """1000 redraws whose uniforms callback fails as `failure` says, then one
    with a callback that works."""
    engine, frame, scene, quad, program = graph(V(0, 1, 0))
    raised = []

    def failing(program):
        FAILURES[failure](raised, program)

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
    results = {"reached": sorted(set(reached)), "count": len(reached)}
    raised.clear()
    gc.collect()
    results["leftover"] = [sys.getrefcount(failing) - references, len(gc.get_objects()) - objects < 100]
    quad.set_uniforms_callback(set_gain)
    engine.redraw()
    results["fixed"] = [pixel(), gl_errors(), int(GL.glGetIntegerv(GL.GL_CURRENT_PROGRAM)),
                        int(GL.glGetIntegerv(GL.GL_VERTEX_ARRAY_BINDING))]
    report(results)


CASES = {"thread": thread, "context-gone": context_gone, "exit": exit_with_everything_alive,
         "two-engines": two_engines, "two-contexts": two_contexts, "failing-callback": failing_callback}

if __name__ == "__main__":
    run_case(CASES)
