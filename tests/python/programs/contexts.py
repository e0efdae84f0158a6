"""Run by test_contexts: one case of GL objects meeting contexts other than the
one they were made in, with contexts of its own in an interpreter of its own,
so that no context of the test session is disturbed and a crash fails only the
case. Prints what it found as JSON on its last line.

    python3 contexts.py deferred thread-without-context|no-context-current|second-context-current draw|object-draw|creation
    python3 contexts.py gone queued-then-destroyed|destroyed-then-dropped|destroyed-then-dropped-on-a-thread
    python3 contexts.py refused|shared|late|marks
"""

import threading

import numpy as np
import tspy
from host_setup import (CORNERS, GL, VERTEX, K, V, drop, gl_errors, new_context, outcome, pixel, report, run_case,
                        set_gain)
from lifetime_probe import GLNameWindow

# Uses a uniform block as well, so that every graph has a uniform buffer.
FRAGMENT = ("#version 420\nin vec3 out_col;\nuniform float gain;\nlayout(std140) uniform Tint { vec4 tint; };\n"
            "layout ( location = 0 ) out vec4 color;\n"
            "void main() { color = vec4(out_col * gain, 1.0) + tint * 0.0; }\n")


def graph(color):
    """{engine, frame, scene, quad, program, buffer, shaders}: a full-window quad of `color`."""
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


def made_in_window(make):
    """make() and the window of GL names it took (lifetime_probe.GLNameWindow)."""
    window = GLNameWindow()
    made = make()
    window.close()
    return made, window


def live(window):
    """How many of the window's names still denote an object, by name space."""
    return {space: len(names) for space, names in window.live().items()}


def integer(name):
    return int(GL.glGetIntegerv(name))


def drop_on_a_thread(holder):
    """drop(holder) on a thread of its own, which has no current context."""
    thread = threading.Thread(target=lambda: drop(holder))
    thread.start()
    thread.join()


# ---------------------------------------------------------------- deferred deletion

# Ways to let go of the first context's objects (`dropped`, whose names are in
# `window`) while it is not current here. What one makes of its own it returns,
# to be kept alive to the end of the case as the first context's graphs are.

def thread_without_context(first_context, dropped, window, results):
    drop_on_a_thread(dropped)


def no_context_current(first_context, dropped, window, results):
    first_context.release_current()
    drop(dropped)
    first_context.make_current()


def second_context_current(first_context, dropped, window, results):
    # The second context's first graph has the same GL names as the dropped one:
    # deleting those names there would take the second graph's objects.
    second = new_context()
    other, other_window = made_in_window(lambda: graph(V(0, 0, 1)))
    drop(dropped)
    other["engine"].redraw()
    results["second context"] = [live(other_window), pixel(), gl_errors(),
                                 other_window.created() == window.created()]
    first_context.make_current()
    return second, other


DROPS = {"thread-without-context": thread_without_context, "no-context-current": no_context_current,
         "second-context-current": second_context_current}

# What uses the first context next, given a graph kept there.
NEXT_USES = {"draw": lambda keep: keep["engine"].redraw(), "object-draw": lambda keep: keep["quad"].draw(),
             "creation": lambda keep: tspy.Buffer([V(0, 0, 0)])}


def deferred(first_context, drop_name, next_use):
    """A graph dropped away from its context as `drop_name` says, then the
    context used as `next_use` says."""
    dropped, window = made_in_window(lambda: [graph(V(1, 0, 0))])
    keep = graph(V(0, 1, 0))
    dropped[0]["engine"].redraw()
    results = {"made": live(window)}
    made_meanwhile = DROPS[drop_name](first_context, dropped, window, results)  # noqa: F841 (kept alive)
    results["waiting"] = live(window)
    NEXT_USES[next_use](keep)
    results["after the next use"] = live(window)
    keep["engine"].redraw()
    results["kept"] = [pixel(), gl_errors()]
    report(results)


def queued_then_destroyed(first_context, second, dropped):
    drop(dropped)
    first_context.destroy()


def destroyed_then_dropped(first_context, second, dropped):
    first_context.destroy()
    second.make_current()
    drop(dropped)


def destroyed_then_dropped_on_a_thread(first_context, second, dropped):
    first_context.destroy()
    drop_on_a_thread(dropped)


# In which order the first context goes and its graph is dropped, while the
# second context exists.
ORDERS = {"queued-then-destroyed": queued_then_destroyed, "destroyed-then-dropped": destroyed_then_dropped,
          "destroyed-then-dropped-on-a-thread": destroyed_then_dropped_on_a_thread}


def gone(first_context, order):
    """The first context destroyed with a graph of its own dropped, then a
    second and a third context at work."""
    dropped = [graph(V(1, 0, 0))]
    dropped[0]["engine"].redraw()
    second = new_context()
    ORDERS[order](first_context, second, dropped)
    second.make_current()
    other = graph(V(0, 0, 1))
    other["engine"].redraw()
    results = {"second": [pixel(), gl_errors()]}
    third = new_context()  # noqa: F841 (current while the new graph draws)
    new = graph(V(0, 1, 0))
    new["engine"].redraw()
    results["third"] = [pixel(), gl_errors()]
    report(results)


# ---------------------------------------------------------------- another context's objects

def refused(first_context):
    """Every use of the first context's objects while a second context is current."""
    mine = graph(V(1, 0, 0))
    mine["engine"].redraw()
    index_count = mine["buffer"].indices_number()
    second = new_context()  # noqa: F841 (current till the first is made current again)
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

    operations = {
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
    }
    results = {}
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
    report(results)


# ---------------------------------------------------------------- share groups

def share_group(first_context):
    """Objects drawn and dropped across two contexts of one share group."""
    mine = graph(V(1, 0, 0))
    mine["engine"].redraw()
    results = {"handle": tspy.Engine.current_context() == first_context.context}
    shared = new_context(share_with=first_context)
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
    drop(dropped)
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
    drop(both)
    results["in first"] = live(window)
    shared.make_current()
    results["in shared"] = live(shared_window)
    theirs["engine"].redraw()
    results["in shared after a draw"] = [live(shared_window), pixel(), gl_errors()]
    report(results)


def share_declared_late(first_context):
    """A context sharing objects with the first, declared so to the engine only
    after objects were made in it."""
    declare = tspy.Engine.share_contexts
    tspy.Engine.share_contexts = staticmethod(lambda context, other: None)
    late = new_context(share_with=first_context)
    tspy.Engine.share_contexts = declare
    theirs = graph(V(0, 1, 0))
    first_context.make_current()
    results = {"before": outcome(theirs["engine"].redraw)}
    tspy.Engine.share_contexts(late.context, first_context.context)
    theirs["engine"].redraw()
    results["after"] = [pixel(), gl_errors()]
    results["zero"] = outcome(lambda: tspy.Engine.share_contexts(0, first_context.context))
    threading_result = []
    thread = threading.Thread(target=lambda: threading_result.append(tspy.Engine.current_context()))
    thread.start()
    thread.join()
    results["no context"] = threading_result
    report(results)


def host_queries(count):
    """Query objects of the host's own in the current context, as a host timing
    its frames makes them: the lowest names, the same in every new context."""
    names = np.zeros(count, dtype=np.uint32)
    GL.glCreateQueries(GL.GL_SAMPLES_PASSED, count, names)
    return names.tolist()


def marks(first_context):
    """The engine knows the context current without asking the window system
    while the one it last saw stays current. A host's queries under the same
    names, in another context or in one made where a destroyed one was, do
    not pass for it; the host's own names are not taken."""
    mine = graph(V(1, 0, 0))
    mine["engine"].redraw()
    second = new_context()
    results = {"host's queries in second": host_queries(4)}
    results["first's buffer in second"] = outcome(mine["buffer"].bind)
    first_context.make_current()
    mine["engine"].redraw()
    results["first again"] = [pixel(), gl_errors()]
    mine["buffer"].unbind()
    # Destroyed with its objects still held: the next context may be made at
    # the same addresses as the first.
    first_context.destroy()
    third = new_context()
    results["host's queries in third"] = host_queries(4)
    results["first's buffer in third"] = outcome(mine["buffer"].bind)
    new = graph(V(0, 1, 0))
    new["engine"].redraw()
    results["third"] = [pixel(), gl_errors()]
    second.make_current()
    theirs = graph(V(0, 0, 1))
    theirs["engine"].redraw()
    results["second"] = [pixel(), gl_errors(), outcome(new["buffer"].bind)]
    third.make_current()
    results["third's buffer in third"] = outcome(new["buffer"].bind)
    new["buffer"].unbind()
    results["third's errors"] = gl_errors()
    report(results)


CASES = {"deferred": deferred, "gone": gone, "refused": refused, "shared": share_group, "late": share_declared_late,
         "marks": marks}

if __name__ == "__main__":
    run_case(CASES)
