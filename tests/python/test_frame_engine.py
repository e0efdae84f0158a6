"""Frame and Engine: clearing, depth state, the order of frames, resizing and
the ownership rules, observed on the real context."""

import gc
from typing import Dict, List, NamedTuple

import pytest
import tspy

from helpers import SURFACE_SIZE, get_int, read_pixels
from render_helpers import CENTRE, V, make_object, pixel_at, primitives_generated

LEFT = (SURFACE_SIZE * 0.25, SURFACE_SIZE / 2)
RIGHT = (SURFACE_SIZE * 0.75, SURFACE_SIZE / 2)


def clip_triangle(program, color, x0=-0.8, x1=0.8, z=0.0):
    """A triangle given in clip coordinates, spanning x0..x1 across the middle."""
    return make_object([(x0, -0.8, z), (x1, -0.8, z), ((x0 + x1) / 2, 0.8, z)], color, program)


def frame_with(*objects):
    scene = tspy.Scene()
    for obj in objects:
        scene.add_object(obj)
    frame = tspy.Frame()
    frame.add_scene(scene)
    return frame


def engine_with(*frames):
    engine = tspy.Engine()
    for frame in frames:
        engine.add_frame(frame)
    return engine


def watch_state(GL, obj, seen):
    def callback(prog):
        seen["depth test"] = bool(GL.glIsEnabled(GL.GL_DEPTH_TEST))
        seen["depth func"] = get_int(GL, GL.GL_DEPTH_FUNC)

    obj.set_uniforms_callback(callback)


# ---------------------------------------------------------------- depth state


@pytest.mark.parametrize("draw", [pytest.param(lambda frame, engine: frame.draw(), id="Frame.draw"),
                                  pytest.param(lambda frame, engine: engine.redraw(), id="Engine.redraw")])
@pytest.mark.parametrize(
    "flag, host_depth_test, during, after",
    [
        (True, False, True, False),
        (True, True, True, False),  # turned off again even if the host had it on
        (False, False, False, False),  # the flag off: left as the context has it
        (False, True, True, True),
    ],
)
def test_depth_state_during_and_after_a_frame(gl, clip_program, draw, flag, host_depth_test, during, after):
    obj = clip_triangle(clip_program, (1, 0, 0))
    seen = {}
    watch_state(gl, obj, seen)
    frame = frame_with(obj)
    frame.enable_depth_test(flag)
    engine = engine_with(frame)
    if host_depth_test:
        gl.glEnable(gl.GL_DEPTH_TEST)
    gl.glDepthFunc(gl.GL_LESS)
    draw(frame, engine)
    assert seen == {"depth test": during, "depth func": gl.GL_LEQUAL}
    assert bool(gl.glIsEnabled(gl.GL_DEPTH_TEST)) == after
    assert get_int(gl, gl.GL_DEPTH_FUNC) == gl.GL_LEQUAL
    gl.glDisable(gl.GL_DEPTH_TEST)


@pytest.mark.parametrize("flag, visible", [(True, (255, 0, 0)), (False, (0, 255, 0))])
def test_depth_test_flag_decides_which_triangle_shows(gl, clip_program, flag, visible):
    near = clip_triangle(clip_program, (1, 0, 0), z=-0.5)
    far = clip_triangle(clip_program, (0, 1, 0), z=0.5)  # drawn second, behind the first
    frame = frame_with(near, far)
    frame.enable_depth_test(flag)
    frame.draw()
    assert pixel_at(read_pixels(gl), CENTRE) == visible


def test_flag_changed_by_a_callback_is_read_again_after_the_scenes(gl, clip_program):
    obj = clip_triangle(clip_program, (1, 0, 0))
    frame = frame_with(obj)
    obj.set_uniforms_callback(lambda prog: frame.enable_depth_test(False))
    frame.draw()
    assert gl.glIsEnabled(gl.GL_DEPTH_TEST)  # enabled before, not disabled after
    gl.glDisable(gl.GL_DEPTH_TEST)


# ---------------------------------------------------------------- clearing


def test_frame_clears_colour_and_depth(gl, clip_program):
    gl.glClearColor(0.0, 0.0, 1.0, 1.0)
    gl.glClearDepth(0.0)  # the host leaves a depth buffer that would hide everything
    gl.glClear(gl.GL_COLOR_BUFFER_BIT | gl.GL_DEPTH_BUFFER_BIT)
    gl.glClearDepth(1.0)
    frame = frame_with(clip_triangle(clip_program, (1, 0, 0), x0=0.1, x1=0.9, z=0.5))
    frame.set_background_color(V(0, 1, 0))
    frame.draw()
    pixels = read_pixels(gl)
    assert pixel_at(pixels, RIGHT) == (255, 0, 0)
    assert pixel_at(pixels, LEFT) == (0, 255, 0)


@pytest.mark.parametrize("color", [(1.0, 0.0, 0.0), (0.2, 0.4, 0.6), (0.0, 0.0, 0.0)])
def test_background_colour_is_set_at_once_with_alpha_one(gl, color):
    gl.glClearColor(0.5, 0.5, 0.5, 0.25)
    tspy.Frame().set_background_color(V(*color))
    assert list(gl.glGetFloatv(gl.GL_COLOR_CLEAR_VALUE)) == pytest.approx(list(color) + [1.0])


def test_background_colour_set_through_one_frame_applies_to_all(gl):
    tspy.Frame().set_background_color(V(1, 0, 0))
    other = tspy.Frame()
    other.draw()
    assert pixel_at(read_pixels(gl), CENTRE) == (255, 0, 0)


def test_only_the_last_frames_picture_remains(gl, clip_program):
    first = frame_with(clip_triangle(clip_program, (1, 0, 0), x0=-0.9, x1=-0.1))
    second = frame_with(clip_triangle(clip_program, (0, 1, 0), x0=0.1, x1=0.9))
    first.set_background_color(V(0, 0, 1))
    engine = engine_with(first, second)
    assert primitives_generated(gl, engine.redraw) == 2  # both drew
    pixels = read_pixels(gl)
    assert pixel_at(pixels, LEFT) == (0, 0, 255)
    assert pixel_at(pixels, RIGHT) == (0, 255, 0)


# ---------------------------------------------------------------- how often things are drawn


def test_frame_and_scene_added_twice_draw_twice_and_a_shared_frame_draws_in_each_engine(gl, clip_program):
    scene = tspy.Scene()
    scene.add_object(clip_triangle(clip_program, (1, 0, 0)))
    frame = tspy.Frame()
    frame.add_scene(scene)
    frame.add_scene(scene)
    assert primitives_generated(gl, frame.draw) == 2
    engine = engine_with(frame, frame)
    assert primitives_generated(gl, engine.redraw) == 4
    other = engine_with(frame)
    assert primitives_generated(gl, other.redraw) == 2


def test_engine_without_frames_leaves_the_picture_and_the_viewport(gl):
    gl.glClearColor(0.0, 0.0, 1.0, 1.0)
    gl.glClear(gl.GL_COLOR_BUFFER_BIT)
    engine = tspy.Engine()
    engine.redraw()
    engine.resize(10, 20)
    assert pixel_at(read_pixels(gl), CENTRE) == (0, 0, 255)
    assert list(gl.glGetIntegerv(gl.GL_VIEWPORT)) == [0, 0, SURFACE_SIZE, SURFACE_SIZE]


def test_graph_grown_by_a_callback_during_the_draw(gl, clip_program):
    obj = clip_triangle(clip_program, (1, 0, 0))
    frame = frame_with(obj)
    engine = engine_with(frame)
    grown = []

    def grow(prog):
        if not grown:
            grown.append(True)
            for _ in range(20):
                frame.add_scene(tspy.Scene())
                engine.add_frame(tspy.Frame())

    obj.set_uniforms_callback(grow)
    assert primitives_generated(gl, engine.redraw) == 1
    assert primitives_generated(gl, engine.redraw) == 1


# ---------------------------------------------------------------- resize


def _cameras(graph):
    return [scene.get_camera() for scene in graph["scenes"]]


class Layout(NamedTuple):
    """Frames and scenes to resize, each named by its index. The resize is given
    `frames`: one index twice is a frame given twice. One camera is shared by
    the scenes in `camera_before` (given it before they are added to frames)
    and in `camera_after` (given it after)."""
    frames: List[int]
    scenes_of: Dict[int, List[int]]  # the scenes added to each frame, in order
    camera_before: List[int]
    camera_after: List[int]
    watched: List[int]  # scenes whose cameras the resize sizes


NO_SCENES = Layout(frames=[0], scenes_of={}, camera_before=[], camera_after=[], watched=[])
SCENE_ADDED_TWICE = Layout(frames=[0], scenes_of={0: [0, 0]}, camera_before=[], camera_after=[], watched=[0])
FRAME_ADDED_TWICE = Layout(frames=[0, 0], scenes_of={0: [0]}, camera_before=[], camera_after=[], watched=[0])
# Two frames, a scene in both, and a camera shared with a third scene.
TWO_FRAMES = Layout(frames=[0, 1], scenes_of={0: [0, 1], 1: [1, 2]}, camera_before=[2], camera_after=[0],
                    watched=[0, 1, 2])


def _graph(layout):
    """The frames and scenes of `layout`; returns what a test needs to look at."""
    shared_camera = tspy.Camera()
    scenes = [tspy.Scene() for _ in range(3)]
    frames = [tspy.Frame() for _ in range(2)]
    for index in layout.camera_before:
        scenes[index].set_camera(shared_camera)
    for frame, added in layout.scenes_of.items():
        for index in added:
            frames[frame].add_scene(scenes[index])
    for index in layout.camera_after:
        scenes[index].set_camera(shared_camera)
    return {"frames": [frames[index] for index in layout.frames], "scenes": [scenes[index] for index in layout.watched]}


@pytest.mark.parametrize("layout", [
    pytest.param(NO_SCENES, id="no scenes"),
    pytest.param(SCENE_ADDED_TWICE, id="scene added twice"),
    pytest.param(FRAME_ADDED_TWICE, id="frame added twice"),
    pytest.param(TWO_FRAMES, id="two frames"),
])
@pytest.mark.parametrize("resize", [
    pytest.param(lambda frames, size: engine_with(*frames).resize(width=size[0], height=size[1]),
                 id="Engine.resize"),
    pytest.param(lambda frames, size: [frame.resize(*size) for frame in frames], id="Frame.resize"),
])
@pytest.mark.parametrize("size", [(800, 600), (1, 1), (37, 3)])
def test_resize_sets_viewport_and_every_scene_camera(gl, layout, resize, size):
    graph = _graph(layout)
    resize(graph["frames"], size)
    assert list(gl.glGetIntegerv(gl.GL_VIEWPORT)) == [0, 0, *size]
    assert [(c.width(), c.height()) for c in _cameras(graph)] == [size] * len(graph["scenes"])


@pytest.mark.parametrize("args", [(-1, 10), (10, -1), (10.0, 10), ("10", 10), (None, 10)])
@pytest.mark.parametrize("target_of", [pytest.param(lambda frames: engine_with(*frames), id="Engine"),
                                       pytest.param(lambda frames: frames[0], id="Frame")])
def test_resize_refuses_bad_sizes_and_touches_nothing(gl, args, target_of):
    graph = _graph(SCENE_ADDED_TWICE)
    target = target_of(graph["frames"])
    with pytest.raises(TypeError):
        target.resize(*args)
    assert list(gl.glGetIntegerv(gl.GL_VIEWPORT)) == [0, 0, SURFACE_SIZE, SURFACE_SIZE]
    assert [(c.width(), c.height()) for c in _cameras(graph)] == [(1, 1)]


# ---------------------------------------------------------------- arguments and ownership


@pytest.mark.parametrize("method_of", [pytest.param(lambda frame, engine: frame.add_scene, id="Frame.add_scene"),
                                       pytest.param(lambda frame, engine: engine.add_frame, id="Engine.add_frame")])
def test_none_is_refused_and_nothing_stored(gl, clip_program, method_of):
    frame = frame_with(clip_triangle(clip_program, (1, 0, 0)))
    engine = engine_with(frame)
    with pytest.raises(TypeError):
        method_of(frame, engine)(None)
    assert primitives_generated(gl, engine.redraw) == 1
    engine.resize(8, 8)
    gl.glViewport(0, 0, SURFACE_SIZE, SURFACE_SIZE)


@pytest.mark.parametrize("owner, method, argument", [
    pytest.param(tspy.Frame, tspy.Frame.add_scene, tspy.Frame, id="Frame.add_scene-frame"),
    pytest.param(tspy.Engine, tspy.Engine.add_frame, tspy.Scene, id="Engine.add_frame-scene"),
    pytest.param(tspy.Frame, tspy.Frame.set_background_color, lambda: (1.0, 0.0, 0.0),
                 id="Frame.set_background_color-tuple"),
    pytest.param(tspy.Frame, tspy.Frame.enable_depth_test, lambda: "yes", id="Frame.enable_depth_test-text"),
])
def test_wrong_types_are_refused(owner, method, argument):
    with pytest.raises(TypeError):
        method(owner(), argument())


def test_frame_outlives_an_engine_that_held_it(gl, clip_program):
    frame = frame_with(clip_triangle(clip_program, (1, 0, 0)))
    engine = engine_with(frame)
    del engine
    gc.collect()
    assert primitives_generated(gl, frame.draw) == 1


@pytest.mark.parametrize(
    "cls, method, docstring, signature",
    [
        ("Engine", "resize", "Resize render window", "(self: tspy.Engine, width: "),
        ("Engine", "redraw", "Draw frame", "(self: tspy.Engine)"),
        ("Engine", "add_frame", "Add frame to render window", "(self: tspy.Engine, frame: "),
        ("Frame", "set_background_color", "Set background color", "(self: tspy.Frame, background color: tspy.Vec3)"),
        ("Frame", "draw", "Draw frame", "(self: tspy.Frame)"),
        ("Frame", "resize", "Resize frame", "(self: tspy.Frame, width: "),
        ("Frame", "enable_depth_test", "Enable depth test for frame. Default: true",
         "(self: tspy.Frame, is_enable: bool)"),
        ("Frame", "add_scene", "Add scene to frame", "(self: tspy.Frame, scene: "),
    ],
)
def test_docstrings_and_argument_names(cls, method, docstring, signature):
    doc = getattr(getattr(tspy, cls), method).__doc__
    assert doc.endswith("\n" + docstring + "\n")
    assert signature in doc.splitlines()[0]
    if method == "resize":
        assert ", height: " in doc.splitlines()[0]


def test_background_color_keyword_has_its_space(gl):
    tspy.Frame().set_background_color(**{"background color": V(0, 0, 1)})
    assert list(gl.glGetFloatv(gl.GL_COLOR_CLEAR_VALUE)) == pytest.approx([0, 0, 1, 1])
