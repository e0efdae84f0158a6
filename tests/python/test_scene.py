"""Scene: its camera, the default callback that feeds "mvp", and the rules for
which callback and which camera an object ends up drawn with."""

import gc

import numpy as np
import pytest
import tspy

from helpers import SURFACE_SIZE, get_int, mvp, read_pixels
from render_helpers import (CENTRE, CENTRE_TRIANGLE, V, as_array, camera_mvp, clip_space_program, close_to,
                            make_object, pixel_at, primitives_generated, project, rgb8, set_uniform_matrix,
                            uniform_matrix)

TRIANGLE = [(0, 0, 0), (1, 0, 0), (0, 1, 0)]


def camera_at(x, y, z, look_at=(0.0, 0.0, 3.0)):
    camera = tspy.Camera(V(x, y, z), V(0, 0, 1), V(0, 1, 0))
    camera.look_at(V(*look_at))
    return camera


def call_while_bound(program, callback):
    """Calls a callable from the getter the way a draw does: with its program in use."""
    program.bind()
    callback(program)
    program.unbind()


def assert_mvp_of(GL, program, camera):
    np.testing.assert_allclose(uniform_matrix(GL, program), camera_mvp(camera), rtol=1e-5, atol=1e-6)


def test_new_scene_camera_is_the_default_camera():
    camera = tspy.Scene().get_camera()
    assert [as_array(v).tolist() for v in (camera.pos(), camera.dir(), camera.up(), camera.look_at())] == [
        [0, 0, -1], [0, 0, 1], [0, 1, 0], [0, 0, 1]]
    assert (camera.width(), camera.height()) == (1, 1)


def test_get_camera_returns_the_same_python_object():
    scene = tspy.Scene()
    first = scene.get_camera()
    assert scene.get_camera() is first
    camera = tspy.Camera()
    scene.set_camera(camera)
    assert scene.get_camera() is camera


@pytest.mark.parametrize(
    "camera_setup",
    [
        lambda scene: None,  # the scene's own default camera
        lambda scene: scene.set_camera(camera_at(0.5, 1.0, -4.0)),
        lambda scene: (scene.get_camera().width(640), scene.get_camera().height(480)),
        lambda scene: scene.get_camera().move(V(0.25, -0.5, 1.0)),
    ],
    ids=["default", "set_camera", "sized", "moved"],
)
def test_default_callback_uploads_the_scene_cameras_mvp(gl, program, camera_setup):
    scene = tspy.Scene()
    obj = make_object(TRIANGLE, (1, 0, 0), program)
    scene.add_object(obj)
    camera_setup(scene)
    scene.draw()
    assert_mvp_of(gl, program, scene.get_camera())


def test_triangle_in_perspective_shows_its_colour_where_it_projects(gl, program):
    scene = tspy.Scene()
    camera = camera_at(0.3, 0.8, -3.0, look_at=(0.0, 0.0, 1.0))
    camera.width(SURFACE_SIZE)
    camera.height(SURFACE_SIZE)
    scene.set_camera(camera)
    corners = [(-0.6, -0.4, 1.0), (0.5, -0.5, 1.2), (0.0, 0.7, 0.9)]
    scene.add_object(make_object(corners, (0.2, 0.6, 1.0), program))
    scene.draw()
    pixels = read_pixels(gl)
    matrix = mvp((0.3, 0.8, -3.0), (0.0, 0.0, 1.0), (0, 1, 0), SURFACE_SIZE, SURFACE_SIZE)
    centroid = np.mean(corners, axis=0)
    assert close_to(pixel_at(pixels, project(matrix, centroid, SURFACE_SIZE, SURFACE_SIZE)), rgb8((0.2, 0.6, 1.0)))
    # Just beyond each corner, away from the centroid, the background remains.
    for corner in np.array(corners):
        outside = centroid + 1.25 * (corner - centroid)
        assert pixel_at(pixels, project(matrix, outside, SURFACE_SIZE, SURFACE_SIZE)) == (0, 0, 0)


def test_callback_set_before_add_object_is_kept(gl, program):
    scene = tspy.Scene()
    obj = make_object(TRIANGLE, (1, 0, 0), program)
    calls = []
    obj.set_uniforms_callback(calls.append)
    scene.add_object(obj)
    scene.draw()
    assert calls == [program]
    obj.set_uniforms_callback()(program)
    assert calls == [program, program]


def test_object_added_to_a_then_b_is_drawn_in_b_with_as_camera(gl, program):
    scene_a, scene_b = tspy.Scene(), tspy.Scene()
    scene_a.set_camera(camera_at(1.0, 0.0, -2.0))
    scene_b.set_camera(camera_at(-1.0, 2.0, -5.0))
    obj = make_object(TRIANGLE, (1, 0, 0), program)
    scene_a.add_object(obj)
    scene_b.add_object(obj)
    scene_b.draw()
    assert_mvp_of(gl, program, scene_a.get_camera())


def test_set_camera_reaches_objects_added_earlier(gl, program):
    scene = tspy.Scene()
    obj = make_object(TRIANGLE, (1, 0, 0), program)
    scene.add_object(obj)
    scene.draw()
    assert_mvp_of(gl, program, scene.get_camera())
    camera = camera_at(2.0, 1.0, -3.0)
    scene.set_camera(camera)
    scene.draw()
    assert_mvp_of(gl, program, camera)


def test_default_callback_after_its_scene_is_gone_does_nothing(gl, program):
    scene = tspy.Scene()
    obj = make_object(TRIANGLE, (1, 0, 0), program)
    scene.add_object(obj)
    getter_result = obj.set_uniforms_callback()
    known = camera_at(3.0, 0.0, -1.0)
    set_uniform_matrix(program, known)
    del scene
    gc.collect()
    assert primitives_generated(gl, obj.draw) == 1
    call_while_bound(program, getter_result)
    assert_mvp_of(gl, program, known)  # untouched by both calls
    other = tspy.Scene()
    other.add_object(obj)  # keeps the dead scene's callback: still nothing
    other.draw()
    assert_mvp_of(gl, program, known)


def test_default_callback_leaves_a_program_without_mvp_alone(gl):
    scene = tspy.Scene()
    obj = make_object(CENTRE_TRIANGLE, (1, 1, 0), clip_space_program())
    scene.add_object(obj)
    assert callable(obj.set_uniforms_callback())
    scene.draw()
    assert pixel_at(read_pixels(gl), CENTRE) == (255, 255, 0)


def test_getter_of_the_default_callback_uploads_the_camera_matrix(gl, program):
    scene = tspy.Scene()
    scene.set_camera(camera_at(0.0, 2.0, -2.0))
    obj = make_object(TRIANGLE, (1, 0, 0), program)
    scene.add_object(obj)
    callback = obj.set_uniforms_callback()
    set_uniform_matrix(program, tspy.Camera())
    call_while_bound(program, callback)
    assert_mvp_of(gl, program, scene.get_camera())


def test_object_added_twice_is_drawn_twice(gl, program):
    scene = tspy.Scene()
    obj = make_object(TRIANGLE, (1, 0, 0), program)
    scene.add_object(obj)
    scene.add_object(obj)
    scene.add_object(make_object(TRIANGLE * 2, (1, 0, 0), program))
    assert primitives_generated(gl, scene.draw) == 1 + 1 + 2


def test_empty_scene_draws_nothing_and_leaves_state(gl):
    gl.glPolygonMode(gl.GL_FRONT_AND_BACK, gl.GL_LINE)
    assert primitives_generated(gl, tspy.Scene().draw) == 0
    assert list(gl.glGetIntegerv(gl.GL_POLYGON_MODE)) == [gl.GL_LINE, gl.GL_LINE]
    gl.glPolygonMode(gl.GL_FRONT_AND_BACK, gl.GL_FILL)


def test_objects_added_by_a_callback_during_the_draw_are_drawn_in_it(gl, program):
    scene = tspy.Scene()
    first = make_object(TRIANGLE, (1, 0, 0), program)
    added = [make_object(TRIANGLE, (1, 0, 0), program) for _ in range(40)]

    def add_more(prog):
        if added:
            for obj in added:
                scene.add_object(obj)  # grows the list the scene is walking
            added.clear()
            scene.set_camera(tspy.Camera())

    first.set_uniforms_callback(add_more)
    scene.add_object(first)
    assert primitives_generated(gl, scene.draw) == 41
    assert get_int(gl, gl.GL_CURRENT_PROGRAM) == 0


@pytest.mark.parametrize("call", ["add_object", "set_camera"])
def test_none_is_refused_and_nothing_stored(gl, program, call):
    scene = tspy.Scene()
    obj = make_object(TRIANGLE, (1, 0, 0), program)
    scene.add_object(obj)
    camera = scene.get_camera()
    with pytest.raises(TypeError):
        getattr(scene, call)(None)
    assert scene.get_camera() is camera
    assert primitives_generated(gl, scene.draw) == 1


@pytest.mark.parametrize("call, argument", [("add_object", "camera"), ("set_camera", "object")])
def test_wrong_class_is_refused(program, call, argument):
    scene = tspy.Scene()
    value = {"camera": tspy.Camera(), "object": make_object(TRIANGLE, (1, 0, 0), program)}[argument]
    with pytest.raises(TypeError):
        getattr(scene, call)(value)


@pytest.mark.parametrize(
    "method, docstring, argument",
    [("add_object", "Add object to scene", "(self: tspy.Scene, object: "), ("draw", "Draw scene", None),
     ("set_camera", "Set camera for scene", "(self: tspy.Scene, camera: "), ("get_camera", "Get scene camera", None)],
)
def test_docstrings_and_argument_names(method, docstring, argument):
    doc = getattr(tspy.Scene, method).__doc__
    assert doc.endswith("\n" + docstring + "\n")
    if argument:
        assert argument in doc.splitlines()[0]
