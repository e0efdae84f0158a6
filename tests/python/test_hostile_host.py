"""A host that handles its GL context and its interpreter carelessly around the
engine: GL work from a thread with no current context, a context released or
destroyed under live objects, an interpreter ending with everything alive, a
second engine and a second context, and a callback failing on every picture.
Each case is a function of programs/hostile_host.py, run in a fresh
interpreter under a timeout, so a crash or a hang fails the case; each must
end with status 0 and nothing on stderr.

What the engine does about it: creating a GL object (Buffer and its index
buffers, Shader, ShaderProg, and through them Object and the factories) on a
thread with no current context raises the RuntimeError of a missing GL, and
changes nothing; drawing and uploading there do nothing, as every GL call on
such a thread does."""

import json

import pytest

from helpers import program_report

NOT_AVAILABLE = ("OpenGL is not available: a current OpenGL context is needed, and an Engine must be constructed "
                 "while it is current")
TIMEOUT = 60
RED, GREEN, BLUE = [255, 0, 0, 255], [0, 255, 0, 255], [0, 0, 255, 255]
FOREIGN = ("Buffer was created in another OpenGL context than the one current, whose objects it cannot reach: make "
           "its own context (or one sharing objects with it) current first")


def run_case(*case):
    """Runs the case of programs/hostile_host.py that `case` names; returns the
    JSON it printed last."""
    return program_report("hostile_host", *case, quiet=True, timeout=TIMEOUT)


# ---------------------------------------------------------------- a thread without a context

THREAD_OUTCOMES = {
    **dict.fromkeys(["Engine()", "Buffer()", "Buffer.add_index_buffer", "Shader()", "ShaderProg()",
                     "ShaderProg.create_default", "Object()", "BuiltinObjects.sphere"],
                    ["RuntimeError", NOT_AVAILABLE]),
    **dict.fromkeys(["Object.draw", "Scene.draw", "Frame.draw", "Engine.redraw", "Engine.resize",
                     "Frame.set_background_color", "ShaderProg.bind", "UniformVariable.set", "dropping a graph"],
                    ["returned", "None"]),
    # The thread ended within its time; the main thread's picture is still red,
    # its viewport the surface's, its clear colour the initial one, with no
    # errors; the refused index buffer was not added; the callback ran once per
    # draw on the thread, then once on the main thread.
    "afterwards": [False, RED, [0, 0, 16, 16], [0.0] * 4, [], False, ["no-context"] * 4 + ["MainThread"]],
}


@pytest.fixture(scope="module")
def thread_results():
    # The thread gets half the child's time, so that a hang shows in "afterwards".
    return run_case("thread", TIMEOUT // 2)


@pytest.mark.parametrize("name", THREAD_OUTCOMES)
def test_gl_work_on_a_thread_without_a_context(thread_results, name):
    assert thread_results[name] == THREAD_OUTCOMES[name]


# ---------------------------------------------------------------- the context goes first

@pytest.mark.parametrize("let_go, shown", [
    pytest.param("released", {}, id="released"),
    pytest.param("destroyed", {}, id="destroyed"),
    # EGL keeps a context destroyed while current until it is released: the
    # engine keeps drawing into it till then.
    pytest.param("destroyed-while-current", {"drawn while destroyed": [["returned", "None"], RED]},
                 id="destroyed-while-current"),
])
def test_context_let_go_under_live_objects(let_go, shown):
    # Drawing afterwards does nothing, creating is refused, dropping is harmless.
    assert run_case("context-gone", let_go) == {
        "before": RED, **shown, "Engine.redraw": ["returned", "None"], "Object.draw": ["returned", "None"],
        "Buffer()": ["RuntimeError", NOT_AVAILABLE], "dropped": ["returned", "None"], "new context": [GREEN, []]}


# ---------------------------------------------------------------- the interpreter ends first

@pytest.mark.parametrize("context_at_exit", [
    pytest.param("current", id="current"),
    pytest.param("released", id="released"),
    pytest.param("destroyed", id="destroyed"),
    pytest.param("current-sys.exit", id="current-sys.exit"),
])
def test_interpreter_exits_with_everything_alive(context_at_exit):
    assert run_case("exit", context_at_exit) == RED


# ---------------------------------------------------------------- more engines and contexts

def test_engine_constructed_twice_on_one_context():
    # The second engine draws the first's frame, after the first engine has gone.
    assert run_case("two-engines") == {"first": RED, "second": GREEN, "first frame last": [RED, []]}


# Objects of the first context used and dropped while a second one is current.
# Names are counted per context, so the first context's names stand for the
# second's objects there: drawing is refused, and the dropped names wait for the
# first context (tests/python/test_contexts.py has the details). Nothing may
# crash, and each context keeps working.
def test_objects_of_one_context_used_and_dropped_in_another():
    assert run_case("two-contexts") == {
        "first": RED, "second": GREEN, "first drawn in second": ["RuntimeError", FOREIGN],
        "first dropped in second": ["returned", "None"], "new in second": [BLUE, []], "new in first": [RED, []]}


# ---------------------------------------------------------------- a callback failing on every picture

@pytest.mark.parametrize("failure, reached", [
    # The very exception the callback raised.
    pytest.param("python-exception", True, id="python-exception"),
    pytest.param("keyboard-interrupt", True, id="keyboard-interrupt"),
    pytest.param("uniform-error", ["RuntimeError", "Bad uniform variable [gain] type!"], id="uniform-error"),
])
def test_callback_failing_on_every_redraw(failure, reached):
    results = run_case("failing-callback", failure)
    # Every one of the 1000 failures reached the caller as itself; nothing piled
    # up; and once the callback works the engine draws and unbinds everything.
    assert results == {"reached": [json.dumps(reached)], "count": 1000, "leftover": [0, True],
                       "fixed": [GREEN, [], 0, 0]}
