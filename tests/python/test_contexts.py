"""GL objects belong to the context (share group) they were made in. Work on
them while another context is current is refused; a name let go while its
context is not current waits in that context's queue and is deleted at the
engine's next work there; a destroyed context's queue goes with it. Contexts a
host made to share objects are one context for all of this.

Each case is a function of programs/contexts.py, run in a fresh interpreter
with contexts of its own, so that no context of the test session is disturbed
and a crash fails only the case."""

import pytest

from helpers import program_report, run_program

FOREIGN = ("{} was created in another OpenGL context than the one current, whose objects it cannot reach: make "
           "its own context (or one sharing objects with it) current first")
RED, GREEN, BLUE = [255, 0, 0, 255], [0, 255, 0, 255], [0, 0, 255, 255]


def run_case(*case):
    """Runs the case of programs/contexts.py that `case` names; returns the JSON
    it printed last."""
    return program_report("contexts", *case, quiet=True, timeout=60)


# What one graph takes: vertex, element and uniform block buffers; a vertex
# array; two shaders and a program.
ALL = {"buffers": 3, "vertex arrays": 1, "shaders and programs": 3}


# ---------------------------------------------------------------- deferred deletion

@pytest.mark.parametrize("next_use", [pytest.param("draw", id="draw"), pytest.param("object-draw", id="object-draw"),
                                      pytest.param("creation", id="creation")])
@pytest.mark.parametrize("drop, shown", [
    pytest.param("thread-without-context", {}, id="thread-without-context"),
    pytest.param("no-context-current", {}, id="no-context-current"),
    # The second context kept every object of its own, and drew with them.
    pytest.param("second-context-current", {"second context": [ALL, BLUE, [], True]}, id="second-context-current"),
])
def test_objects_dropped_away_from_their_context_are_deleted_at_its_next_use(drop, shown, next_use):
    assert run_case("deferred", drop, next_use) == {
        "made": ALL, "waiting": ALL, **shown, "after the next use": {}, "kept": [GREEN, []]}


@pytest.mark.parametrize("order", [pytest.param("queued-then-destroyed", id="queued-then-destroyed"),
                                   pytest.param("destroyed-then-dropped", id="destroyed-then-dropped"),
                                   pytest.param("destroyed-then-dropped-on-a-thread",
                                                id="destroyed-then-dropped-on-a-thread")])
def test_a_destroyed_contexts_queue_is_dropped(order):
    assert run_case("gone", order) == {"second": [BLUE, []], "third": [GREEN, []]}


# ---------------------------------------------------------------- another context's objects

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
    return run_case("refused")


@pytest.mark.parametrize("operation", REFUSALS)
def test_another_contexts_object_is_refused_and_nothing_changes(refused, operation):
    assert refused[operation] == [["RuntimeError", FOREIGN.format(REFUSALS[operation])], GREEN, 0, 0, 0, []]


def test_another_contexts_uniform_is_refused_inside_a_draw(refused):
    assert refused["UniformVariable.set in a draw"] == ["RuntimeError", FOREIGN.format("UniformVariable")]


def test_after_refusals_both_contexts_draw_as_before(refused):
    assert (refused["objects left in the second context"], refused["second afterwards"],
            refused["first afterwards"]) == ({}, [GREEN, []], [RED, [], True])


def test_a_hosts_queries_in_other_contexts_do_not_pass_for_the_one_the_engine_saw_last():
    foreign = ["RuntimeError", FOREIGN.format("Buffer")]
    assert run_case("marks") == {
        "host's queries in second": [1, 2, 3, 4], "first's buffer in second": foreign, "first again": [RED, []],
        "host's queries in third": [1, 2, 3, 4], "first's buffer in third": foreign, "third": [GREEN, []],
        "second": [BLUE, [], foreign], "third's buffer in third": ["returned", "None"], "third's errors": []}


# ---------------------------------------------------------------- share groups

def test_contexts_sharing_objects_are_one_context():
    assert run_case("shared") == {
        "handle": True, "shared handle": True, "first's graph in shared": [RED, []],
        "shared's graph in first": [GREEN, []], "dropped, in shared": {}, "dropped, in first": {"vertex arrays": 1},
        "dropped, in first after a draw": {}, "in first": {}, "in shared": {"vertex arrays": 1},
        "in shared after a draw": [{}, GREEN, []]}


def test_a_share_declared_after_objects_were_made_joins_them():
    assert run_case("late") == {
        "before": ["RuntimeError", FOREIGN.format("Buffer")], "after": [GREEN, []],
        "zero": ["ValueError", "share_contexts() needs two context handles, not 0"], "no context": [0]}


def test_the_readme_example_refuses_then_draws_in_a_share_group():
    result = run_program("doc_snippet", "docs/draw_state_threading.md", "share-groups")
    assert (result.returncode, result.stderr) == (0, "")
    assert result.stdout.splitlines() == [FOREIGN.format("Buffer"), "True"]
