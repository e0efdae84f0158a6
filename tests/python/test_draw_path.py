"""The draw path as a whole: Engine.redraw() over random graphs draws what the
same objects draw one at a time through Object.draw(), whatever the uniforms
callbacks do to the GL state meanwhile; what a host changes between draws does
not reach the next one; a failing callback leaves its object's bindings."""

import random

import numpy as np
import pytest
import tspy

from helpers import bindings, get_int, program_name, program_report, read_pixels
from gl_probe import buffer_names
from render_helpers import COLOR_FRAGMENT, DS, V, clip_space_program, engine_frame_scene

UNBOUND = {"program": 0, "vertex array": 0, "array buffer": 0, "element buffer": 0}


def polygon_mode(GL):
    return [int(v) for v in GL.glGetIntegerv(GL.GL_POLYGON_MODE)]


# What a Python uniforms callback may do, given the GL module, a spare program, a
# spare buffer, and one object and one buffer of the graph (`target`).
CALLBACKS = {
    "nothing": lambda GL, spare, target: lambda prog: None,
    "uploads a matrix of its own": lambda GL, spare, target: (
        lambda prog: prog.uniform_variable("mvp") and prog.uniform_variable("mvp").set(spare["matrix"])),
    "binds another program": lambda GL, spare, target: lambda prog: spare["program"].bind(),
    "binds another buffer": lambda GL, spare, target: lambda prog: spare["buffer"].bind(),
    # Both change that buffer's vertex array: its element buffer, its attribute arrays.
    "binds and unbinds a buffer of the graph": lambda GL, spare, target: lambda prog: (
        target["buffer"].bind(), target["buffer"].unbind()),
    "disables the attribute arrays of a buffer of the graph": lambda GL, spare, target: lambda prog: (
        target["buffer"].bind(), target["buffer"].disable_vertex_attribs()),
    "binds a program and a vertex array by GL name": lambda GL, spare, target: lambda prog: (
        GL.glUseProgram(spare["program name"]), GL.glBindVertexArray(spare["vertex array"])),
    "sets polygon mode to lines": lambda GL, spare, target: (
        lambda prog: GL.glPolygonMode(GL.GL_FRONT_AND_BACK, GL.GL_LINE)),
    "adds an index list to a buffer of the graph": lambda GL, spare, target: (
        lambda prog: target["buffer"].add_index_buffer([0, 0, 0])),
    "moves an object of the graph": lambda GL, spare, target: (
        lambda prog: target["object"] and target["object"].set_model_matrix(moved(0.1, -0.05))),
    "draws an object of the graph": lambda GL, spare, target: (
        lambda prog: target["object"] and target["object"].draw()),
}


def moved(dx, dy, scale=1.0):
    matrix = np.identity(4, dtype=np.float32) * scale
    matrix[0, 3], matrix[1, 3], matrix[3, 3] = dx, dy, 1.0
    return matrix


class RandomGraph:
    """An engine with random frames, scenes and objects: shared and separate
    programs (one without "mvp"), indexed and plain buffers, every drawing style,
    model matrices or none, the scene's default callback, none, and Python
    callbacks from CALLBACKS,
    objects repeated in one scene and across scenes. `frames` keeps what the
    reference draw needs: [(frame, depth test flag, [[object, ...] per scene])]."""

    def __init__(self, GL, seed, python_callbacks=True):
        rng = random.Random(seed)
        self.rng = rng
        shared, clip = tspy.ShaderProg.create_default(), clip_space_program()
        spare_buffer = tspy.Buffer([V(0.9, 0.9, 1.0)] * 3, V(0, 0, 1))
        spare_buffer.add_index_buffer([0, 1, 2])
        self.spare = {"program": tspy.ShaderProg.create_default(), "buffer": spare_buffer,
                      "matrix": tspy.Camera(V(0.1, -0.1, -1.5), V(0, 0, 1), V(0, 1, 0)).model_view_projection_matrix(),
                      "vertex array": buffer_names(GL, spare_buffer)[0]}
        self.spare["program name"] = program_name(GL, self.spare["program"])
        self.engine = tspy.Engine()
        self.frames = []
        self.objects, self.buffers, later = [], [], []
        for _ in range(rng.randint(1, 2)):
            frame, depth = tspy.Frame(), rng.random() < 0.7
            frame.enable_depth_test(depth)
            self.engine.add_frame(frame)
            scenes = []
            for _ in range(rng.randint(1, 3)):
                scene = tspy.Scene()
                scene.set_camera(tspy.Camera(V(rng.uniform(-0.3, 0.3), rng.uniform(-0.3, 0.3), -1.0), V(0, 0, 1),
                                             V(0, 1, 0)))
                frame.add_scene(scene)
                drawn = []
                for _ in range(rng.randint(0, 8)):
                    if self.objects and rng.random() < 0.2:
                        obj = rng.choice(self.objects)  # again, in this scene or in another one
                    else:
                        program = rng.choice([shared, shared, clip, tspy.ShaderProg.create_default()])
                        obj = self.new_object(program)
                        callback = rng.choice(["default"] * 5 + ["none"] +
                                              (list(CALLBACKS) if python_callbacks else []))
                        if callback in CALLBACKS:
                            later.append((obj, callback))
                    scene.add_object(obj)
                    if obj not in self.objects:
                        if callback == "none":
                            obj.set_uniforms_callback(None)  # draws with the values its program holds
                        self.objects.append(obj)
                    drawn.append(obj)
                scenes.append(drawn)
            self.frames.append((frame, depth, scenes))
        # Set after the graph is whole, so that a callback can act on any part of it;
        # it draws only objects that call no Python themselves (no endless recursion).
        quiet = [obj for obj in self.objects if all(obj is not other for other, _ in later)] or [None]
        for obj, callback in later:
            target = {"object": rng.choice(quiet), "buffer": rng.choice(self.buffers)}
            obj.set_uniforms_callback(CALLBACKS[callback](GL, self.spare, target))

    def new_object(self, program):
        rng = self.rng
        count = rng.choice([1, 2, 3, 4, 6])
        points = [V(rng.uniform(-0.7, 0.7), rng.uniform(-0.7, 0.7), rng.uniform(0.5, 2.0)) for _ in range(count)]
        buffer = tspy.Buffer(points, V(rng.random(), rng.random(), rng.random()))
        if rng.random() < 0.4:
            buffer.add_index_buffer([rng.randrange(count) for _ in range(rng.choice([0, 3, 6]))])
        self.buffers.append(buffer)
        obj = tspy.Object(buffer, program)
        obj.set_drawing_style(rng.choice([DS.DS_points, DS.DS_lines, DS.DS_triangles]))
        if rng.random() < 0.3:
            obj.set_model_matrix(moved(rng.uniform(-0.2, 0.2), rng.uniform(-0.2, 0.2), rng.uniform(0.5, 1.5)))
        return obj

    def reference(self, GL):
        """What Engine.redraw() does, with every object drawn by Object.draw()."""
        for _, depth, scenes in self.frames:
            GL.glClear(GL.GL_COLOR_BUFFER_BIT | GL.GL_DEPTH_BUFFER_BIT)
            GL.glDepthFunc(GL.GL_LEQUAL)
            if depth:
                GL.glEnable(GL.GL_DEPTH_TEST)
            for drawn in scenes:
                for obj in drawn:
                    obj.draw()
            if depth:
                GL.glDisable(GL.GL_DEPTH_TEST)


def picture_and_state(GL, draw):
    draw()
    return read_pixels(GL).copy(), bindings(GL), polygon_mode(GL)


@pytest.mark.parametrize("python_callbacks", [pytest.param(False, id="engine callbacks only"),
                                              pytest.param(True, id="python callbacks mixed in")])
@pytest.mark.parametrize("seed", range(12))
def test_redraw_draws_what_the_objects_draw_one_at_a_time(gl, seed, python_callbacks):
    graph = RandomGraph(gl, seed, python_callbacks)
    # Callbacks that add index lists change the graph on their first run: compare
    # the draws that follow it.
    graph.engine.redraw()
    expected, _, expected_mode = picture_and_state(gl, lambda: graph.reference(gl))
    for _ in range(2):  # the second with everything the first left behind
        pixels, state, mode = picture_and_state(gl, graph.engine.redraw)
        np.testing.assert_array_equal(pixels, expected)
        assert state == UNBOUND
        assert mode == expected_mode
    gl.glPolygonMode(gl.GL_FRONT_AND_BACK, gl.GL_FILL)


def test_random_graphs_draw_something(gl):
    # The comparison above means little if the graphs drew only background.
    drawn = 0
    for seed in range(12):
        graph = RandomGraph(gl, seed, python_callbacks=False)
        graph.engine.redraw()
        drawn += bool(read_pixels(gl)[..., :3].any())
    assert drawn >= 9


# ---------------------------------------------------------------- what others do to the GL state

@pytest.fixture(scope="module")
def change_results():
    # In a fresh interpreter: an element buffer missing from a vertex array would
    # make an indexed draw read indices from address 0, a crash rather than a failure.
    return program_report("draw_path_changes")


def test_the_unchanged_picture_shows_every_object(change_results):
    assert [tuple(c) for c in change_results["colours"]] == [
        (0, 0, 0, 0), (0, 0, 255, 255), (0, 255, 0, 255), (255, 0, 0, 255), (255, 255, 255, 255)]


@pytest.mark.parametrize("change, inside", [
    pytest.param("binds another program", [True, True], id="binds another program"),
    pytest.param("binds another buffer", [True, True], id="binds another buffer"),
    pytest.param("binds and unbinds a later object's buffer", [True, True],
                 id="binds and unbinds a later object's buffer"),
    pytest.param("disables a later object's attribute arrays", [True, True],
                 id="disables a later object's attribute arrays"),
    # The callback's own object draws in lines, as it asked; the others fill.
    pytest.param("sets polygon mode to lines", [False, False], id="sets polygon mode to lines"),
    pytest.param("adds an index list to another buffer", [True, True], id="adds an index list to another buffer"),
    pytest.param("binds a vertex array and a program of its own", [True, True],
                 id="binds a vertex array and a program of its own"),
    pytest.param("unbinds the element buffer of what is bound", [True, True],
                 id="unbinds the element buffer of what is bound"),
])
def test_state_changed_by_a_callback_or_the_host_does_not_reach_later_draws(change_results, change, inside):
    # Whether the picture matched inside a callback (twice: the second redraw
    # starts from what the first left behind) and after the host's change
    # between pictures, and what was bound afterwards.
    assert change_results[change] == [inside, True, UNBOUND]


# ---------------------------------------------------------------- a failing callback

MVP_NOT_A_MATRIX = """#version 420
layout ( location = 0 ) in vec3 pos;
layout ( location = 3 ) in vec3 col;
out vec3 out_col;
uniform vec4 mvp;
void main()
{
   out_col = col;
   gl_Position = vec4(pos, 1.0) + mvp;
}"""


class Boom(Exception):
    pass


def raise_boom(prog):
    raise Boom()


@pytest.mark.parametrize("failure, error", [
    pytest.param("python", Boom, id="python callback raises"),
    pytest.param("uniform", RuntimeError, id="default callback meets an mvp that is no matrix"),
])
@pytest.mark.parametrize("indexed", [pytest.param(False, id="plain"), pytest.param(True, id="indexed")])
def test_failing_callback_leaves_its_objects_bindings_and_the_next_picture_is_whole(gl, failure, error, indexed):
    shared = tspy.ShaderProg.create_default()
    failing_program = (tspy.ShaderProg(tspy.Shader(MVP_NOT_A_MATRIX, tspy.Shader.ShaderType.VERTEX),
                                       tspy.Shader(COLOR_FRAGMENT, tspy.Shader.ShaderType.FRAGMENT))
                       if failure == "uniform" else tspy.ShaderProg.create_default())
    engine, frame, scene = engine_frame_scene()

    def triangle(x, program, indices=None):
        buffer = tspy.Buffer([V(x, -0.2, 1), V(x + 0.3, -0.2, 1), V(x, 0.2, 1)], V(1, 0.5, 0))
        if indices:
            buffer.add_index_buffer(indices)
        obj = tspy.Object(buffer, program)
        obj.set_drawing_style(DS.DS_triangles)
        return obj, buffer

    before = [triangle(-0.6, shared, [0, 1, 2]), triangle(-0.3, shared)]
    failing, failing_buffer = triangle(0.1, failing_program, [2, 1, 0] if indexed else None)
    if failure == "python":
        failing.set_uniforms_callback(raise_boom)
    for obj, _ in before + [(failing, None)]:
        scene.add_object(obj)
    scene.add_object(before[0][0])  # never reached

    with pytest.raises(error):
        engine.redraw()
    vertex_array, vertex_buffer, element_buffer = buffer_names(gl, failing_buffer)
    failing_program.bind()  # buffer_names unbound everything: look again at what the failure left
    failing_name = get_int(gl, gl.GL_CURRENT_PROGRAM)
    with pytest.raises(error):
        engine.redraw()
    assert bindings(gl) == {"program": failing_name, "vertex array": vertex_array, "array buffer": vertex_buffer,
                            "element buffer": element_buffer}
    assert element_buffer != 0 if indexed else element_buffer == 0
    assert [int(gl.glGetVertexAttribiv(location, gl.GL_VERTEX_ATTRIB_ARRAY_ENABLED)[0]) for location in (0, 3)] \
        == [1, 1]
    assert bool(gl.glIsEnabled(gl.GL_DEPTH_TEST))

    # The next picture starts from nothing the failure left behind.
    gl.glDisable(gl.GL_DEPTH_TEST)
    failing.set_uniforms_callback(lambda prog: None)
    engine.redraw()
    after = read_pixels(gl).copy()
    assert bindings(gl) == UNBOUND
    gl.glClear(gl.GL_COLOR_BUFFER_BIT | gl.GL_DEPTH_BUFFER_BIT)
    for obj in [before[0][0], before[1][0], failing, before[0][0]]:
        obj.draw()
    np.testing.assert_array_equal(after, read_pixels(gl))
