"""A Python uniforms callback that refers back to its object, scene, frame or
engine closes a reference cycle through C++; the collector must free it, with
its GL objects, and must leave alone every callback that something alive still
draws."""

import gc
import weakref

import pytest
import tspy
from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

from gl_probe import buffer_names
from helpers import program_name
from render_helpers import V, clip_space_program, engine_frame_scene


def build_graph(GL, refers_to):
    """Engine -> frame -> scene -> object, whose callback refers to one of them.
    Returns a weak reference to that one and the GL names behind the object; every
    strong Python reference but the callback's dies on return."""
    program = clip_space_program()
    buffer = tspy.Buffer([V(-1, -1, 0), V(1, -1, 0), V(0, 1, 0)], V(1, 0, 0))
    buffer.add_index_buffer([0, 1, 2])
    obj = tspy.Object(buffer, program)
    engine, frame, scene = engine_frame_scene(obj)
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


# ---------------------------------------------------------------- shapes through nodes with several holders

class Made:
    """Objects made for a shape, each with a program and buffers of its own: the
    GL names behind them, and a log of which object's callback ran. With a
    `keeper` scene (held by a live engine) every object is also drawn there."""

    def __init__(self, GL, keeper=None):
        self.GL, self.keeper = GL, keeper
        self.names, self.calls, self.indices = [], [], {}

    def object(self):
        program = clip_space_program()
        buffer = tspy.Buffer([V(-1, -1, 0), V(1, -1, 0), V(0, 1, 0)], V(1, 0, 0))
        buffer.add_index_buffer([0, 1, 2])
        self.names.append((program_name(self.GL, program),) + buffer_names(self.GL, buffer))
        obj = tspy.Object(buffer, program)
        self.indices[id(obj)] = len(self.names) - 1
        if self.keeper is not None:
            self.keeper.add_object(obj)
        return obj

    def callback(self, obj, *refers_to):
        """Gives obj a callback that logs its index and refers to `refers_to`."""
        index, calls = self.indices[id(obj)], self.calls
        obj.set_uniforms_callback(lambda shader_prog: calls.append((index, len(refers_to))))

    def alive(self):
        return [gl_objects_alive(self.GL, names) for names in self.names]


def object_and_its_callback(made):
    obj = made.object()
    made.callback(obj, obj)


def callback_to_a_scene_its_frame_also_holds(made):
    # The scene has two holders, its wrapper and the frame; the frame's only
    # holder is the engine, which the callback keeps as well.
    engine, frame, scene = engine_frame_scene()
    obj = made.object()
    scene.add_object(obj)
    made.callback(obj, scene, engine)


def callback_to_frame_and_engine(made):
    engine, frame, scene = engine_frame_scene()
    obj = made.object()
    scene.add_object(obj)
    made.callback(obj, frame, engine)


def viewer_with_a_bound_method(made):
    # The usual viewer: one object holds the whole graph, and its method is the callback.
    class Viewer:
        def __init__(self):
            self.engine, self.frame, self.scene = engine_frame_scene()
            self.objects = [made.object(), made.object()]
            for index, obj in enumerate(self.objects):
                self.scene.add_object(obj)
                obj.set_uniforms_callback(lambda shader_prog, index=index: self.upload(index))

        def upload(self, index):
            made.calls.append((made.indices[id(self.objects[index])], self.scene.get_camera() is not None))

    Viewer()


def object_in_two_scenes(made):
    engine, frame, first = engine_frame_scene()
    second = tspy.Scene()
    frame.add_scene(second)
    obj = made.object()
    first.add_object(obj)
    second.add_object(obj)
    made.callback(obj, first, second, frame)


def scene_in_two_frames_of_two_engines(made):
    engine, frame, scene = engine_frame_scene()
    other_engine, other_frame = tspy.Engine(), tspy.Frame()
    other_engine.add_frame(other_frame)
    other_frame.add_scene(scene)
    obj = made.object()
    scene.add_object(obj)
    made.callback(obj, engine, other_engine)


def callbacks_referring_to_each_other(made):
    engine, frame, scene = engine_frame_scene()
    first, second = made.object(), made.object()
    scene.add_object(first)
    scene.add_object(second)
    scene.add_object(first)
    made.callback(first, second, frame)
    made.callback(second, first, engine)


SHAPES = [
    pytest.param(object_and_its_callback, id="object-and-its-callback"),
    pytest.param(callback_to_a_scene_its_frame_also_holds, id="callback-to-scene-held-by-frame"),
    pytest.param(callback_to_frame_and_engine, id="callback-to-frame-and-engine"),
    pytest.param(viewer_with_a_bound_method, id="viewer-bound-method"),
    pytest.param(object_in_two_scenes, id="object-in-two-scenes"),
    pytest.param(scene_in_two_frames_of_two_engines, id="scene-in-two-engines"),
    pytest.param(callbacks_referring_to_each_other, id="callbacks-referring-to-each-other"),
]


@pytest.mark.parametrize("build", SHAPES)
def test_a_dropped_cycle_through_shared_nodes_is_collected_with_its_gl_objects(gl, no_automatic_collection, build):
    made = Made(gl)
    build(made)
    assert made.alive() == [[True] * 4] * len(made.names)
    gc.collect()
    assert made.alive() == [[False] * 4] * len(made.names)


@pytest.mark.parametrize("build", SHAPES)
def test_the_same_shapes_drawn_by_a_live_engine_keep_every_callback(gl, no_automatic_collection, build):
    keeper = tspy.Scene()
    live = tspy.Engine()
    frame = tspy.Frame()
    live.add_frame(frame)
    frame.add_scene(keeper)
    del frame
    made = Made(gl, keeper)
    build(made)
    del keeper
    gc.collect()
    live.redraw()
    assert made.alive() == [[True] * 4] * len(made.names)
    assert sorted({index for index, _ in made.calls}) == list(range(len(made.names)))


# ---------------------------------------------------------------- random graphs

KINDS = ("engine", "frame", "scene", "object")
ADD = {"engine": "add_frame", "frame": "add_scene", "scene": "add_object"}


@st.composite
def random_graphs(draw):
    """Counts of each kind; holder edges (kind, holder index, held index) down
    the graph, repeats allowed; for each object the nodes its callback refers
    to (or no callback); and the nodes the program keeps."""
    counts = {"engine": draw(st.integers(0, 2)), "frame": draw(st.integers(0, 3)),
              "scene": draw(st.integers(0, 3)), "object": draw(st.integers(1, 4))}
    nodes = [(kind, i) for kind in KINDS for i in range(counts[kind])]
    edges = []
    for holder_kind, held_kind in zip(KINDS, KINDS[1:]):
        if counts[holder_kind] and counts[held_kind]:
            edges += draw(st.lists(st.tuples(st.just(holder_kind), st.integers(0, counts[holder_kind] - 1),
                                             st.integers(0, counts[held_kind] - 1)), max_size=6))
    callbacks = [draw(st.none() | st.lists(st.sampled_from(nodes), max_size=3)) for _ in range(counts["object"])]
    kept = draw(st.lists(st.sampled_from(nodes), unique=True, max_size=3))
    return counts, edges, callbacks, kept


def reachable(edges, callbacks, start, through_callbacks=True):
    """The nodes reachable from `start` through holder edges, and callbacks unless told not to."""
    below = {}
    for holder_kind, holder, held in edges:
        below.setdefault((holder_kind, holder), []).append((KINDS[KINDS.index(holder_kind) + 1], held))
    if through_callbacks:
        for i, refers_to in enumerate(callbacks):
            below.setdefault(("object", i), []).extend(refers_to or [])
    found, todo = set(), list(start)
    while todo:
        node = todo.pop()
        if node not in found:
            found.add(node)
            todo.extend(below.get(node, []))
    return found


DRAW = {"engine": "redraw", "frame": "draw", "scene": "draw", "object": "draw"}


@settings(max_examples=80, deadline=None, suppress_health_check=[HealthCheck.function_scoped_fixture])
@given(graph_spec=random_graphs())
def test_random_graphs_lose_no_live_callback_and_keep_no_dead_gl_object(gl, no_automatic_collection, clip_program,
                                                                      graph_spec):
    counts, edges, callbacks, kept_nodes = graph_spec
    calls = []
    names = []

    def build():
        made = {"engine": [tspy.Engine() for _ in range(counts["engine"])],
                "frame": [tspy.Frame() for _ in range(counts["frame"])],
                "scene": [tspy.Scene() for _ in range(counts["scene"])], "object": []}
        for i in range(counts["object"]):
            buffer = tspy.Buffer([V(0, 0, 0)], V(1, 1, 1))
            names.append(buffer_names(gl, buffer)[:2])
            made["object"].append(tspy.Object(buffer, clip_program))
        for holder_kind, holder, held in edges:
            getattr(made[holder_kind][holder], ADD[holder_kind])(made[KINDS[KINDS.index(holder_kind) + 1]][held])
        for i, refers_to in enumerate(callbacks):
            if refers_to is not None:
                targets = [made[kind][index] for kind, index in refers_to]
                made["object"][i].set_uniforms_callback(lambda shader_prog, i=i, targets=targets: calls.append(i))
        weak = {(kind, i): weakref.ref(node) for kind in KINDS for i, node in enumerate(made[kind])}
        return {node: made[node[0]][node[1]] for node in kept_nodes}, weak

    kept, weak = build()
    gc.collect()
    alive = reachable(edges, callbacks, kept_nodes)
    assert {node for node, ref in weak.items() if ref() is not None} <= alive, "an unreachable node survived"
    for i in range(counts["object"]):
        in_gl = [bool(gl.glIsVertexArray(names[i][0])), bool(gl.glIsBuffer(names[i][1]))]
        assert in_gl == [("object", i) in alive] * 2, f"object {i}: GL objects {in_gl}"
    # Every object a kept node draws still has its callback.
    for node, value in kept.items():
        del calls[:]
        getattr(value, DRAW[node[0]])()
        drawn = reachable(edges, callbacks, [node], through_callbacks=False)
        assert set(calls) == {i for kind, i in drawn if kind == "object" and callbacks[i] is not None}, node
    del kept
