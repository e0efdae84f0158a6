"""A Python uniforms callback that refers back to its object, scene, frame or
engine closes a reference cycle through C++; the collector must free it, with
its GL objects, and must leave alone every callback that something alive still
draws."""

import gc
import weakref

import pytest
import tspy

from gl_probe import buffer_names
from helpers import program_name
from render_helpers import V, clip_space_program


@pytest.fixture
def no_automatic_collection():
    """Only the test's own gc.collect() may collect, so 'alive before' is certain."""
    gc.collect()
    gc.disable()
    yield
    gc.enable()


def build_graph(GL, refers_to):
    """Engine -> frame -> scene -> object, whose callback refers to one of them.
    Returns a weak reference to that one and the GL names behind the object; every
    strong Python reference but the callback's dies on return."""
    program = clip_space_program()
    buffer = tspy.Buffer([V(-1, -1, 0), V(1, -1, 0), V(0, 1, 0)], V(1, 0, 0))
    buffer.add_index_buffer([0, 1, 2])
    obj = tspy.Object(buffer, program)
    scene = tspy.Scene()
    scene.add_object(obj)
    frame = tspy.Frame()
    frame.add_scene(scene)
    engine = tspy.Engine()
    engine.add_frame(frame)
    target = {"object": obj, "scene": scene, "frame": frame, "engine": engine}[refers_to]
    obj.set_uniforms_callback(lambda shader_prog: target)
    return weakref.ref(target), (program_name(GL, program),) + buffer_names(GL, buffer)


def gl_objects_alive(GL, names):
    program, vertex_array, vertex_buffer, element_buffer = names
    return [bool(GL.glIsProgram(program)), bool(GL.glIsVertexArray(vertex_array)),
            bool(GL.glIsBuffer(vertex_buffer)), bool(GL.glIsBuffer(element_buffer))]


@pytest.mark.parametrize("refers_to", ["object", "scene", "frame", "engine"])
def test_a_callback_referring_back_is_collected_with_its_gl_objects(gl, no_automatic_collection, refers_to):
    target, names = build_graph(gl, refers_to)
    assert target() is not None and gl_objects_alive(gl, names) == [True] * 4
    gc.collect()
    assert target() is None
    assert gl_objects_alive(gl, names) == [False] * 4


def draw_counter(obj):
    calls = []
    obj.set_uniforms_callback(lambda shader_prog: calls.append(obj))
    return calls


def test_a_cycle_that_a_live_scene_still_draws_is_kept(gl, no_automatic_collection):
    scene = tspy.Scene()
    obj = tspy.Object(tspy.Buffer([V(0, 0, 0)], V(1, 1, 1)), clip_space_program())
    scene.add_object(obj)
    calls = draw_counter(obj)  # the callback refers to its object; the scene holds the object too
    del obj
    gc.collect()
    scene.draw()
    assert len(calls) == 1 and calls[0] is not None


def test_an_object_shared_by_two_scenes_is_kept_while_one_lives(gl, no_automatic_collection):
    kept = tspy.Scene()
    calls = []

    def add_to_a_scene_that_goes(obj):
        dropped = tspy.Scene()
        dropped.add_object(obj)
        obj.set_uniforms_callback(lambda shader_prog: calls.append(dropped))

    obj = tspy.Object(tspy.Buffer([V(0, 0, 0)], V(1, 1, 1)), clip_space_program())
    kept.add_object(obj)
    add_to_a_scene_that_goes(obj)
    del obj
    gc.collect()
    kept.draw()
    assert len(calls) == 1 and isinstance(calls[0], tspy.Scene)


def test_a_cycle_found_from_inside_a_running_callback_is_not_cleared(gl, no_automatic_collection):
    scene = tspy.Scene()
    obj = tspy.Object(tspy.Buffer([V(0, 0, 0)], V(1, 1, 1)), clip_space_program())
    scene.add_object(obj)
    calls = []

    def callback(shader_prog):
        gc.collect()
        calls.append(scene)

    obj.set_uniforms_callback(callback)
    del obj
    scene.draw()
    scene.draw()
    assert len(calls) == 2
