"""Scenes that change after they are built: objects, scenes and frames taken
out, objects hidden, vertices written in place or given anew, values of an
object's own for its program's uniforms, and what lies under a pixel."""

import gc
import weakref

import numpy as np
import pytest
import tspy

from gl_probe import buffer_bytes, buffer_names, floats
from helpers import SURFACE_SIZE, bindings, get_int, program_name, read_pixels
from render_helpers import COLOR_FRAGMENT, DS, V, camera_mvp, engine_frame_scene, uniform_matrix

# Clip-space positions moved by a uniform "offset", in their vertex colours.
OFFSET_VERTEX = """#version 420
layout ( location = 0 ) in vec3 pos;
layout ( location = 3 ) in vec3 col;
uniform vec2 offset;
out vec3 out_col;
void main()
{
   out_col = col;
   gl_Position = vec4(pos.xy + offset, pos.z, 1.0);
}"""

# Clip-space positions in one colour of the object's own.
TINT_VERTEX = """#version 420
layout ( location = 0 ) in vec3 pos;
void main() { gl_Position = vec4(pos, 1.0); }"""
TINT_FRAGMENT = """#version 420
uniform vec3 tint;
uniform float scale;
uniform vec4 shades[2];
uniform int pick_shade;
layout ( location = 0 ) out vec4 color;
void main()
{
   color = vec4(tint * scale, 1.0) + shades[pick_shade];
}"""

COLOURS = [(1, 0, 0), (0, 1, 0), (0, 0, 1), (1, 1, 0)]
LOCATION_POSITION, LOCATION_COLOUR, LOCATION_VECTOR = 0, 3, 6


def shader_program(vertex, fragment=COLOR_FRAGMENT):
    return tspy.ShaderProg(vertex_shader=tspy.Shader(vertex, tspy.Shader.ShaderType.VERTEX),
                           fragment_shader=tspy.Shader(fragment, tspy.Shader.ShaderType.FRAGMENT))


@pytest.fixture(scope="module")
def offset_program(gl_context, engine):
    return shader_program(OFFSET_VERTEX)


@pytest.fixture(scope="module")
def tint_program(gl_context, engine):
    return shader_program(TINT_VERTEX, TINT_FRAGMENT)


def strip_vertices(i):
    """Strip i covers x from -1 + 0.4 i to -0.2 + 0.4 i: each overlaps the next,
    so the order in which they are drawn shows."""
    x0, x1 = -1 + 0.4 * i, -0.2 + 0.4 * i
    return [V(x0, -1, 0), V(x1, -1, 0), V(x1, 1, 0), V(x0, 1, 0)]


def strip(i, program, colour=None):
    buffer = tspy.Buffer(strip_vertices(i), V(*(colour or COLOURS[i % len(COLOURS)])))
    buffer.add_index_buffer([0, 1, 2, 0, 2, 3])
    obj = tspy.Object(buffer, program)
    obj.set_drawing_style(DS.DS_triangles)
    return obj


def picture(GL, engine):
    engine.resize(SURFACE_SIZE, SURFACE_SIZE)
    engine.redraw()
    return read_pixels(GL).copy()


def fresh_picture(GL, objects):
    """The picture of a new engine drawing a new scene of `objects`."""
    return picture(GL, engine_frame_scene(*objects)[0])


@pytest.fixture
def strips(gl, offset_program):
    offset_program.bind()
    offset_program.uniform_variable("offset").set(np.zeros((1, 2), dtype=np.float32))
    offset_program.unbind()
    return [strip(i, offset_program) for i in range(4)]


# ---------------------------------------------------------------- removing and hiding

def once(action):
    """A callback that runs `action` on its first call only."""
    done = []

    def callback(shader_prog):
        if not done:
            done.append(True)
            action()
    return callback


def remove(scene, obj):
    return lambda: scene.remove_object(obj)


def hide(obj):
    return lambda: obj.set_visible(False)


# name: (the scene's list, the change, objects in the picture drawn next, in the one after)
CHANGES = {
    "first removed": ([0, 1, 2, 3], lambda o, s: s.remove_object(o[0]), [1, 2, 3], [1, 2, 3]),
    "last removed": ([0, 1, 2, 3], lambda o, s: s.remove_object(o[3]), [0, 1, 2], [0, 1, 2]),
    "repeated removed": ([0, 1, 2, 1, 3], lambda o, s: s.remove_object(o[1]), [0, 2, 3], [0, 2, 3]),
    "hidden": ([0, 1, 2, 3], lambda o, s: o[1].set_visible(False), [0, 2, 3], [0, 2, 3]),
    "hidden and shown": ([0, 1, 2, 3], lambda o, s: (o[1].set_visible(False), o[1].set_visible(True)),
                         [0, 1, 2, 3], [0, 1, 2, 3]),
    # From a callback during a draw: what is not drawn yet is reached in that picture.
    "later removed during a draw": (
        [0, 1, 2, 3], lambda o, s: o[0].set_uniforms_callback(once(remove(s, o[2]))), [0, 1, 3], [0, 1, 3]),
    "later hidden during a draw": (
        [0, 1, 2, 3], lambda o, s: o[0].set_uniforms_callback(once(hide(o[2]))), [0, 1, 3], [0, 1, 3]),
    "earlier removed during a draw": (
        [0, 1, 2, 3], lambda o, s: o[3].set_uniforms_callback(once(remove(s, o[0]))), [0, 1, 2, 3], [1, 2, 3]),
    # The object being drawn: taken out, its draw goes on; hidden, it makes no draw call.
    "itself removed during its draw": (
        [0, 1, 2, 3], lambda o, s: o[1].set_uniforms_callback(once(remove(s, o[1]))), [0, 1, 2, 3], [0, 2, 3]),
    "itself hidden during its draw": (
        [0, 1, 2, 3], lambda o, s: o[1].set_uniforms_callback(once(hide(o[1]))), [0, 2, 3], [0, 2, 3]),
    "one removed, the next then removed during a draw": (
        [0, 1, 2, 3], lambda o, s: (s.remove_object(o[0]), o[1].set_uniforms_callback(once(remove(s, o[2])))),
        [1, 3], [1, 3]),
}


@pytest.mark.parametrize("name", list(CHANGES))
def test_a_changed_scene_draws_as_one_built_without_those_objects(gl, strips, name):
    listed, change, now, after = CHANGES[name]
    engine, _, scene = engine_frame_scene(*[strips[i] for i in listed])
    picture(gl, engine)
    change(strips, scene)
    drawn_now = picture(gl, engine)
    drawn_after = picture(gl, engine)
    assert np.array_equal(drawn_now, fresh_picture(gl, [strips[i] for i in now]))
    assert np.array_equal(drawn_after, fresh_picture(gl, [strips[i] for i in after]))


def test_a_hidden_object_runs_no_callback_in_any_draw(gl, strips):
    calls = []
    obj = strips[0]
    obj.set_uniforms_callback(lambda shader_prog: calls.append(shader_prog))
    engine, frame, scene = engine_frame_scene(obj)
    assert obj.visible() is True
    obj.set_visible(False)
    assert obj.visible() is False
    engine.resize(SURFACE_SIZE, SURFACE_SIZE)
    engine.redraw()
    frame.draw()
    scene.draw()
    obj.draw()
    assert calls == []
    assert not read_pixels(gl)[..., :3].any()
    obj.set_visible(True)
    obj.draw()
    assert len(calls) == 1


def test_set_model_matrices_counts_the_objects_left(gl, strips):
    scene = tspy.Scene()
    for obj in (strips[0], strips[1], strips[0], strips[2]):
        scene.add_object(obj)
    scene.remove_object(strips[0])
    scene.set_model_matrices(np.stack([np.eye(4)] * 2))
    with pytest.raises(ValueError) as refused:
        scene.set_model_matrices(np.stack([np.eye(4)] * 4))
    assert str(refused.value) == "set_model_matrices(): the scene holds 2 objects, got 4 matrices"


def test_an_object_taken_out_gets_the_camera_of_the_next_scene(gl):
    first, second = tspy.Scene(), tspy.Scene()
    second.set_camera(tspy.Camera(V(0, 0, -5)))
    obj = tspy.BuiltinObjects.triangle([V(-1, -1, 1), V(1, -1, 1), V(0, 1, 1)], V(1, 1, 1))
    first.add_object(obj)
    first.remove_object(obj)
    second.add_object(obj)
    second.get_camera().width(SURFACE_SIZE)
    second.get_camera().height(SURFACE_SIZE)
    # The step the object now has is the second scene's: its camera's matrix goes into "mvp".
    step = obj.set_uniforms_callback()
    shader_prog = tspy.ShaderProg.create_default()
    shader_prog.bind()
    step(shader_prog)
    shader_prog.unbind()
    assert np.allclose(uniform_matrix(gl, shader_prog), camera_mvp(second.get_camera()), atol=1e-5)


@pytest.mark.parametrize("kind", ["scene", "frame", "engine"])
def test_scenes_and_frames_are_taken_out_like_objects(gl, strips, kind):
    engine = tspy.Engine()
    frames = [tspy.Frame(), tspy.Frame()]
    scenes = [tspy.Scene(), tspy.Scene()]
    for scene, obj in zip(scenes, strips):
        scene.add_object(obj)
    if kind == "engine":
        for frame, scene in zip(frames, scenes):
            frame.add_scene(scene)
            engine.add_frame(frame)
        engine.add_frame(frames[1])
        engine.remove_frame(frames[1])
        expected = [strips[0]]  # the picture of the frame left
        stranger, remove_stranger = tspy.Frame(), engine.remove_frame
        message = "remove_frame(): the frame is not in the engine"
    elif kind == "frame":
        engine.add_frame(frames[0])
        for scene in (scenes[0], scenes[1], scenes[0]):
            frames[0].add_scene(scene)
        frames[0].remove_scene(scenes[0])
        expected = [strips[1]]
        stranger, remove_stranger = tspy.Scene(), frames[0].remove_scene
        message = "remove_scene(): the scene is not in the frame"
    else:
        engine.add_frame(frames[0])
        frames[0].add_scene(scenes[0])
        scenes[0].add_object(strips[2])
        scenes[0].remove_object(strips[0])
        expected = [strips[2]]
        stranger, remove_stranger = strips[3], scenes[0].remove_object
        message = "remove_object(): the object is not in the scene"
    drawn = picture(gl, engine)
    assert np.array_equal(drawn, fresh_picture(gl, expected))
    with pytest.raises(ValueError) as refused:
        remove_stranger(stranger)
    assert str(refused.value) == message
    assert np.array_equal(picture(gl, engine), drawn)


def test_a_frame_taken_out_during_a_redraw_finishes_its_draw(gl, strips):
    engine = tspy.Engine()
    frame = tspy.Frame()
    scene = tspy.Scene()
    scene.add_object(strips[0])
    frame.add_scene(scene)
    engine.add_frame(frame)
    strips[0].set_uniforms_callback(once(lambda: engine.remove_frame(frame)))
    drawn = picture(gl, engine)
    assert np.array_equal(drawn, fresh_picture(gl, [strips[0]]))
    gl.glClear(gl.GL_COLOR_BUFFER_BIT)
    engine.redraw()
    assert not read_pixels(gl)[..., :3].any()  # no frame left: nothing is drawn


# ---------------------------------------------------------------- lifetime and collection

def test_a_removed_object_lets_go_of_its_gl_objects_with_its_last_holder(gl, offset_program):
    buffer = tspy.Buffer(strip_vertices(0), V(1, 0, 0))
    vertex_array, vertex_buffer, _ = buffer_names(gl, buffer)
    obj = tspy.Object(buffer, offset_program)
    del buffer
    scene = tspy.Scene()
    scene.add_object(obj)
    scene.add_object(obj)
    scene.remove_object(obj)
    assert gl.glIsBuffer(vertex_buffer) and gl.glIsVertexArray(vertex_array)
    del obj
    assert not gl.glIsBuffer(vertex_buffer) and not gl.glIsVertexArray(vertex_array)


def test_a_cycle_through_a_removed_object_is_collected(gl, offset_program, no_automatic_collection):
    buffer = tspy.Buffer(strip_vertices(0), V(1, 0, 0))
    names = buffer_names(gl, buffer)
    obj = tspy.Object(buffer, offset_program)
    del buffer
    scene = tspy.Scene()
    scene.add_object(obj)
    scene.add_object(obj)
    obj.set_uniforms_callback(lambda shader_prog: (obj, scene))
    scene.remove_object(obj)
    gone = weakref.ref(obj)
    del obj, scene
    gc.collect()
    assert gone() is None
    assert not gl.glIsBuffer(names[1])


# ---------------------------------------------------------------- per-object uniform values

def test_objects_sharing_a_program_draw_each_in_its_own_values(gl, tint_program):
    objects = [strip(i, tint_program) for i in (0, 2)]
    objects[0].set_uniform("tint", V(1, 0, 0))
    objects[0].set_uniform("scale", 1.0)
    objects[0].set_uniform("pick_shade", 0)
    objects[0].set_uniform("shades[0]", np.array([[0, 0, 0, 0], [0, 0, 1, 0]], dtype=np.float32))
    objects[1].set_uniform("tint", V(0, 1, 0))
    objects[1].set_uniform("scale", 0.5)
    objects[1].set_uniform("pick_shade", 1)
    objects[1].set_uniform("shades[0]", np.array([[0, 0, 0, 0], [0, 0, 1, 0]], dtype=np.float32))
    drawn = picture(gl, engine_frame_scene(*objects)[0])
    left, right = drawn[32, 4, :3], drawn[32, 40, :3]
    assert tuple(left) == (255, 0, 0)
    assert tuple(right) == (0, 128, 255)


def test_an_own_value_comes_after_the_scene_mvp_and_before_the_callback(gl, tint_program):
    # After "mvp": an object's own "mvp" is the one it is drawn with.
    obj = tspy.BuiltinObjects.triangle([V(-0.5, -0.5, 0), V(0.5, -0.5, 0), V(0, 0.5, 0)], V(1, 1, 1))
    moved = np.eye(4, dtype=np.float32)
    moved[0, 3] = 0.5
    obj.set_uniform("mvp", moved)
    drawn = picture(gl, engine_frame_scene(obj)[0])
    assert tuple(drawn[28, 44, :3]) == (255, 255, 255) and tuple(drawn[28, 20, :3]) == (0, 0, 0)
    # Before the callback: what the callback sets wins.
    tinted = strip(0, tint_program)
    for name, value in (("tint", V(1, 0, 0)), ("scale", 1.0), ("pick_shade", 0),
                        ("shades[0]", np.zeros((2, 4), dtype=np.float32))):
        tinted.set_uniform(name, value)
    tinted.set_uniforms_callback(lambda shader_prog: shader_prog.uniform_variable("tint").set(V(0, 0, 1)))
    drawn = picture(gl, engine_frame_scene(tinted)[0])
    assert tuple(drawn[32, 4, :3]) == (0, 0, 255)


@pytest.mark.parametrize("name, value, error, message", [
    ("missing", 1.0, ValueError, "set_uniform(): the object's program has no uniform [missing]"),
    ("tint", 1.0, TypeError, "set_uniform(): uniform [tint] is a vec3 and takes no value of type float"),
    ("scale", V(1, 2, 3), TypeError, "set_uniform(): uniform [scale] is a float and takes no value of type Vec3"),
    ("pick_shade", "1", TypeError, "set_uniform(): uniform [pick_shade] is a int and takes no value of type str"),
    ("shades[0]", np.zeros((3, 4), dtype=np.float32), ValueError,
     "set(): uniform [shades[0]] holds 2 elements, got 3 in an array of shape (3, 4)"),
])
def test_a_refused_value_changes_nothing(gl, tint_program, name, value, error, message):
    obj = strip(0, tint_program)
    for kept, kept_value in (("tint", V(1, 0, 0)), ("scale", 1.0), ("pick_shade", 0),
                             ("shades[0]", np.zeros((2, 4), dtype=np.float32))):
        obj.set_uniform(kept, kept_value)
    before = picture(gl, engine_frame_scene(obj)[0])
    with pytest.raises(error) as refused:
        obj.set_uniform(name, value)
    assert str(refused.value) == message
    assert np.array_equal(picture(gl, engine_frame_scene(obj)[0]), before)


# ---------------------------------------------------------------- vertices updated in place

def shared_buffer_objects(program, buffer):
    """Two objects drawing one buffer, the second moved right by its own offset."""
    objects = [tspy.Object(buffer, program) for _ in range(2)]
    for obj, offset in zip(objects, ((0.0, 0.0), (1.0, 0.0))):
        obj.set_drawing_style(DS.DS_triangles)
        obj.set_uniform("offset", np.array([offset], dtype=np.float32))  # one vec2
    return objects


def small_quad(y0, y1, colour=(1, 0, 0)):
    buffer = tspy.Buffer([V(-0.9, y0, 0), V(-0.3, y0, 0), V(-0.3, y1, 0), V(-0.9, y1, 0)], V(*colour))
    buffer.add_index_buffer([0, 1, 2, 0, 2, 3])
    return buffer


@pytest.mark.parametrize("update, expected", [
    (lambda b: b.update(LOCATION_POSITION, [V(-0.9, 0.1, 0), V(-0.3, 0.1, 0), V(-0.3, 0.7, 0), V(-0.9, 0.7, 0)]),
     lambda: small_quad(0.1, 0.7)),
    (lambda b: b.update(LOCATION_POSITION, np.array([[-0.3, 0.7, 0], [-0.9, 0.7, 0]]), offset=2),
     lambda: small_quad(-0.5, 0.7)),
    (lambda b: b.update(LOCATION_COLOUR, np.array([[0, 1, 0]] * 4, dtype=np.float32)),
     lambda: small_quad(-0.5, 0.1, (0, 1, 0))),
], ids=["all positions from a list", "last two positions from float64 rows", "colours"])
def test_an_update_shows_in_the_next_picture_of_every_object_sharing_the_buffer(gl, offset_program, update,
                                                                                expected):
    buffer = small_quad(-0.5, 0.1)
    engine = engine_frame_scene(*shared_buffer_objects(offset_program, buffer))[0]
    before = picture(gl, engine)
    names = buffer_names(gl, buffer)
    update(buffer)
    assert buffer_names(gl, buffer) == names  # written into the buffer it had
    drawn = picture(gl, engine)
    assert not np.array_equal(drawn, before)
    assert np.array_equal(drawn, fresh_picture(gl, shared_buffer_objects(offset_program, expected())))


def test_update_writes_only_its_attribute_rows(gl):
    buffer = tspy.Buffer([V(0, 0, 0), V(1, 1, 1), V(2, 2, 2)], [V(7, 7, 7)] * 3, V(0.5, 0.5, 0.5))
    buffer.update(LOCATION_VECTOR, np.array([[9, 8, 7]], dtype=np.float32), offset=1)
    buffer.update(LOCATION_POSITION, [V(5, 5, 5)], offset=2)
    record = [floats(0, 0, 0, 0.5, 0.5, 0.5, 7, 7, 7), floats(1, 1, 1, 0.5, 0.5, 0.5, 9, 8, 7),
              floats(5, 5, 5, 0.5, 0.5, 0.5, 7, 7, 7)]
    assert buffer_bytes(gl, buffer_names(gl, buffer)[1]) == b"".join(record)


@pytest.mark.parametrize("location, rows, offset, message", [
    (LOCATION_VECTOR, 1, 0, "update(): the buffer has no attribute at location 6; its locations are 0, 3"),
    (1, 1, 0, "update(): the buffer has no attribute at location 1; its locations are 0, 3"),
    (LOCATION_POSITION, 5, 0, "update(): 5 rows from row 0 go past the buffer's 4 vertices"),
    (LOCATION_COLOUR, 2, 3, "update(): 2 rows from row 3 go past the buffer's 4 vertices"),
    (LOCATION_COLOUR, 0, 5, "update(): 0 rows from row 5 go past the buffer's 4 vertices"),
])
def test_a_refused_update_writes_nothing(gl, offset_program, location, rows, offset, message):
    buffer = small_quad(-0.5, 0.1)
    engine = engine_frame_scene(*shared_buffer_objects(offset_program, buffer))[0]
    before, data = picture(gl, engine), buffer_bytes(gl, buffer_names(gl, buffer)[1])
    with pytest.raises(ValueError) as refused:
        buffer.update(location, np.ones((rows, 3), dtype=np.float32), offset=offset)
    assert str(refused.value) == message
    assert buffer_bytes(gl, buffer_names(gl, buffer)[1]) == data
    assert np.array_equal(picture(gl, engine), before)


def test_set_vertices_changes_the_count_and_keeps_an_index_list_that_fits(gl, offset_program):
    buffer = small_quad(-0.5, 0.1)
    engine = engine_frame_scene(*shared_buffer_objects(offset_program, buffer))[0]
    picture(gl, engine)
    grown = [V(-0.9, 0.1, 0), V(-0.3, 0.1, 0), V(-0.3, 0.7, 0), V(-0.9, 0.7, 0), V(0, 0, 0)]
    buffer.set_vertices(np.array([[v.x, v.y, v.z] for v in grown]), V(0, 0, 1))
    assert (buffer.vertices_number(), buffer.indices_number()) == (5, 6)
    expected = tspy.Buffer(grown, V(0, 0, 1))
    expected.add_index_buffer([0, 1, 2, 0, 2, 3])
    assert np.array_equal(picture(gl, engine), fresh_picture(gl, shared_buffer_objects(offset_program, expected)))
    before = picture(gl, engine)
    with pytest.raises(ValueError) as refused:
        buffer.set_vertices(grown[:3], V(0, 0, 1))
    assert str(refused.value) == ("set_vertices(): the buffer's index list does not fit 3 vertices (index 3 at "
                                  "position 5 is out of range for a buffer of 3 vertices): give the buffer an index "
                                  "list that does first")
    assert buffer.vertices_number() == 5
    assert np.array_equal(picture(gl, engine), before)
    with pytest.raises(TypeError) as refused:
        buffer.set_vertices("vertices")
    assert str(refused.value) == ("set_vertices() takes what Buffer() takes: (vertices), (vertices, color) or "
                                  "(vertices, vectors, color)")


# ---------------------------------------------------------------- picking

def picking_engine(*objects):
    engine, frame, scene = engine_frame_scene(*objects)
    engine.resize(SURFACE_SIZE, SURFACE_SIZE)
    engine.redraw()
    return engine, frame, scene


def pixel_of(scene, point):
    """The pixel (x, y from the top left) whose centre is nearest the projection of `point`."""
    matrix = camera_mvp(scene.get_camera())
    clip = matrix @ np.append(np.asarray(point, dtype=np.float64), 1.0)
    ndc = clip[:3] / clip[3]
    return int((ndc[0] + 1) * 0.5 * SURFACE_SIZE), int((1 - ndc[1]) * 0.5 * SURFACE_SIZE)


def ray_point(scene, x, y, z):
    """Where the ray through pixel (x, y)'s centre meets the plane at depth z."""
    inverse = np.linalg.inv(camera_mvp(scene.get_camera()))
    ndc_x, ndc_y = (x + 0.5) / SURFACE_SIZE * 2 - 1, 1 - (y + 0.5) / SURFACE_SIZE * 2
    near, far = (inverse @ np.array([ndc_x, ndc_y, d, 1.0]) for d in (-1.0, 1.0))
    near, far = near[:3] / near[3], far[:3] / far[3]
    t = (z - near[2]) / (far[2] - near[2])
    return near + t * (far - near)


def footprint(scene, z):
    """The width of one pixel at depth z, in world units."""
    return float(np.linalg.norm(ray_point(scene, 10, 10, z) - ray_point(scene, 11, 10, z)))


def quad_at(z, x0=-4.0, x1=4.0, colour=(1, 1, 1)):
    return tspy.BuiltinObjects.quad([V(x0, -4, z), V(x1, -4, z), V(x1, 4, z), V(x0, 4, z)], V(*colour))


def test_pick_finds_the_nearer_of_two_quads_and_never_a_hidden_one(gl):
    near, far = quad_at(10.0), quad_at(20.0, colour=(1, 0, 0))
    engine, _, scene = picking_engine(far, near)
    x, y = 34, 29
    obj, where, point = engine.pick(x, y)
    assert obj is near and where is scene
    assert np.linalg.norm(np.array([point.x, point.y, point.z]) - ray_point(scene, x, y, 10.0)) < footprint(scene, 10)
    near.set_visible(False)
    obj, _, point = engine.pick(x, y)
    assert obj is far
    assert np.linalg.norm(np.array([point.x, point.y, point.z]) - ray_point(scene, x, y, 20.0)) < footprint(scene, 20)
    far.set_visible(False)
    assert engine.pick(x, y) is None


def test_pick_finds_a_sphere_at_its_surface(gl):
    centre, radius = np.array([0.3, -0.2, 12.0]), 1.0
    sphere = tspy.BuiltinObjects.sphere(V(*centre), radius, V(1, 0.5, 0.2), 5)
    engine, _, scene = picking_engine(sphere)
    x, y = pixel_of(scene, centre)
    obj, _, point = engine.pick(x, y)
    assert obj is sphere
    # The front of the sphere, seen from the camera at the origin side (z = -1).
    assert abs(np.linalg.norm(np.array([point.x, point.y, point.z]) - centre) - radius) < 0.01 + footprint(scene, 11)
    assert point.z < centre[2]
    assert engine.pick(0, 0) is None


def test_pick_follows_a_moved_object(gl):
    quad = quad_at(10.0, -2.0, 2.0)
    engine, _, scene = picking_engine(quad)
    x, y = pixel_of(scene, (0, 0, 10.0))
    assert engine.pick(x, y)[0] is quad
    moved = np.eye(4)
    moved[:3, 3] = (5.0, 0.0, 5.0)
    quad.set_model_matrix(moved)
    assert engine.pick(x, y) is None
    x, y = pixel_of(scene, (5.0, 0.0, 15.0))
    obj, _, point = engine.pick(x, y)
    assert obj is quad
    assert np.linalg.norm(np.array([point.x, point.y, point.z]) - ray_point(scene, x, y, 15.0)) < footprint(scene, 15)


def test_pick_leaves_the_host_framebuffer_and_bindings_as_they_were(gl, offset_program):
    quad = quad_at(10.0)
    engine, _, _ = picking_engine(quad)
    drawn = read_pixels(gl).copy()
    buffer = small_quad(0, 1)
    buffer.bind()
    gl.glUseProgram(program_name(gl, offset_program))
    gl.glViewport(1, 2, 30, 40)
    gl.glEnable(gl.GL_SCISSOR_TEST)
    gl.glScissor(0, 0, 1, 1)
    gl.glDepthMask(gl.GL_FALSE)
    before = (bindings(gl), [int(v) for v in gl.glGetIntegerv(gl.GL_VIEWPORT)],
              get_int(gl, gl.GL_DRAW_FRAMEBUFFER_BINDING), bool(gl.glIsEnabled(gl.GL_SCISSOR_TEST)),
              bool(gl.glGetBooleanv(gl.GL_DEPTH_WRITEMASK)))
    assert engine.pick(32, 32)[0] is quad
    after = (bindings(gl), [int(v) for v in gl.glGetIntegerv(gl.GL_VIEWPORT)],
             get_int(gl, gl.GL_DRAW_FRAMEBUFFER_BINDING), bool(gl.glIsEnabled(gl.GL_SCISSOR_TEST)),
             bool(gl.glGetBooleanv(gl.GL_DEPTH_WRITEMASK)))
    gl.glDisable(gl.GL_SCISSOR_TEST)
    gl.glDepthMask(gl.GL_TRUE)
    gl.glUseProgram(0)
    buffer.unbind()
    assert after == before
    assert np.array_equal(read_pixels(gl), drawn)


@pytest.mark.parametrize("size, x, y, message", [
    (None, 0, 0, "pick(): the engine has no size yet: call resize() first"),
    ((64, 32), 64, 0, "pick(): pixel (64, 0) is outside the picture of 64 x 32"),
    ((64, 32), 0, 32, "pick(): pixel (0, 32) is outside the picture of 64 x 32"),
])
def test_pick_refuses_a_pixel_outside_the_picture(gl, size, x, y, message):
    engine = tspy.Engine()
    if size:
        engine.resize(*size)
    with pytest.raises(ValueError) as refused:
        engine.pick(x, y)
    assert str(refused.value) == message


def test_pick_sees_vertices_written_in_place_and_given_anew(gl):
    corners = np.array([[-2, -2, 10], [2, -2, 10], [2, 2, 10], [-2, 2, 10]], dtype=np.float32)
    buffer = tspy.Buffer(corners, V(1, 1, 1))
    buffer.add_index_buffer([0, 1, 2, 0, 2, 3])
    quad = tspy.Object(buffer)
    quad.set_drawing_style(DS.DS_triangles)
    engine, _, scene = picking_engine(quad)
    middle, aside = pixel_of(scene, (0, 0, 10)), pixel_of(scene, (6, 0, 10))
    assert engine.pick(*middle)[0] is quad and engine.pick(*aside) is None
    buffer.update(LOCATION_POSITION, corners + np.array([6, 0, 0], dtype=np.float32))
    assert engine.pick(*middle) is None and engine.pick(*aside)[0] is quad
    buffer.set_vertices(corners, V(1, 1, 1))
    assert engine.pick(*middle)[0] is quad and engine.pick(*aside) is None
