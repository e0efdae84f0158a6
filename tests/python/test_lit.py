"""tessor.lit_program(): brightness follows the light (a sphere brighter on its
lit side, by pixels), normals from the buffer's vectors or, without them, from
the faces themselves, and the sources of base colour."""

import numpy as np
import pytest
import tspy

import tessor
from tessor.lit import lit_color
from helpers import read_pixels
from render_helpers import V, engine_frame_scene, rgb8

# The default camera stands at (0, 0, -1) looking along +z with +y up, so +x
# is on the left of the picture.
SPHERE_CENTER = (0.0, 0.0, 3.0)


def brightness(pixels):
    return pixels[:, :, :3].astype(np.float64).sum(axis=2)


def draw(gl, *objects, camera=None):
    engine, frame, scene = engine_frame_scene(*objects)
    if camera is not None:
        scene.set_camera(camera)
    engine.resize(64, 64)
    engine.redraw()
    return read_pixels(gl).astype(int)


def set_light(program, direction, color=(1, 1, 1)):
    tessor.set_lights(program, [(direction, color)])


@pytest.mark.parametrize("light, brighter", [((1, 0, 0), "left"), ((-1, 0, 0), "right"),
                                             ((0, 1, 0), "top"), ((0, -1, 0), "bottom")])
def test_a_sphere_is_brighter_on_the_lit_side(gl, light, brighter):
    program = tessor.lit_program()
    set_light(program, light)
    sphere = tspy.BuiltinObjects.sphere(V(*SPHERE_CENTER), 1.0, V(0.8, 0.8, 0.8), 4, program)
    light_sum = brightness(draw(gl, sphere))
    halves = {"left": light_sum[:, :32], "right": light_sum[:, 32:], "bottom": light_sum[:32], "top": light_sum[32:]}
    opposite = {"left": "right", "right": "left", "top": "bottom", "bottom": "top"}[brighter]
    assert halves[brighter].mean() > 1.5 * halves[opposite].mean()
    # The side away from the light has the ambient light alone: 0.8 × 0.25.
    lit_pixels = light_sum[light_sum > 0]
    assert abs(lit_pixels.min() / 3 - 0.8 * 0.25 * 255) <= 2


QUAD = np.array([(-1, -1, 3), (1, -1, 3), (1, 1, 3), (-1, 1, 3)], dtype=np.float32)
QUAD_INDICES = np.array([0, 1, 2, 0, 2, 3], dtype=np.uint32)
BASE = (0.5, 0.4, 0.3)


def quad(program, normals=None, color=BASE):
    if normals is None:
        buffer = tspy.Buffer(QUAD, V(*color))
    else:
        buffer = tspy.Buffer(QUAD, np.asarray(normals, np.float32), V(*color))
    buffer.add_index_buffer(QUAD_INDICES)
    obj = tspy.Object(buffer, program)
    obj.set_drawing_style(tspy.Object.DrawingStyle.DS_triangles)
    return obj


@pytest.mark.parametrize("normals", [None, [(0, 0, -1)] * 4, [(0, 0, 1)] * 4, [(0, 0, -7)] * 4],
                         ids=["flat from the faces", "towards the viewer", "away from the viewer", "not unit"])
@pytest.mark.parametrize("light", [(0, 0, -1), (0.6, 0.0, -0.8), (0, 0.6, 0.8)])
def test_a_quad_facing_the_camera_has_the_documented_colour(gl, normals, light):
    program = tessor.lit_program()
    set_light(program, light)
    pixels = draw(gl, quad(program, normals))
    # At the middle of the picture the quad faces the eye straight on.
    expected = rgb8(np.clip(lit_color(BASE, (0, 0, -1), (0, 0, -1), light_direction=light), 0, 1))
    assert all(abs(a - b) <= 2 for a, b in zip(pixels[32, 32, :3], expected)), (pixels[32, 32, :3], expected)


def test_an_orthographic_lens_lights_the_same_way(gl):
    program = tessor.lit_program()
    light = (0.4, 0.8, -0.45)
    set_light(program, light)
    camera = tspy.Camera()
    camera.set_orthographic(3.0, 0.1, 10.0)
    pixels = draw(gl, quad(program, [(0, 0, -1)] * 4), camera=camera)
    expected = rgb8(np.clip(lit_color(BASE, (0, 0, -1), (0, 0, -1), light), 0, 1))
    assert all(abs(a - b) <= 2 for a, b in zip(pixels[32, 32, :3], expected))


@pytest.mark.parametrize("source, rgba, base_color, expected", [
    (0, None, (0.2, 0.6, 1.0, 1.0), (0.2, 0.6, 1.0)),
    (1, None, (0.5, 1.0, 1.0, 1.0), (0.25, 0.4, 0.3)),
    (2, (0.1, 0.9, 0.5, 1.0), (1.0, 1.0, 1.0, 1.0), (0.1, 0.9, 0.5)),
    (2, (0.1, 0.9, 0.5, 1.0), (0.5, 0.5, 2.0, 1.0), (0.05, 0.45, 1.0)),
], ids=["uniform", "buffer colour", "vertex rgba", "vertex rgba times uniform"])
def test_base_colour_sources(gl, source, rgba, base_color, expected):
    program = tessor.lit_program()
    # Ambient light alone, all white: the picture shows the base colour itself.
    set_light(program, (0, 0, -1), (0, 0, 0))
    tessor.set_uniforms(program, ambient=V(1, 1, 1), color_source=source,
                        base_color=np.array([base_color], np.float32))
    obj = quad(program)
    if rgba is not None:
        obj.buffer().set_attribute(2, np.array([rgba] * 4, np.float32))
    pixels = draw(gl, obj)
    assert all(abs(a - b) <= 1 for a, b in zip(pixels[32, 32, :3], rgb8(expected)))


def test_the_model_uniform_turns_the_normals(gl):
    """A quad turned 45 degrees about y by its model matrix: given the same
    matrix as "model", the program lights it by its turned normal."""
    angle = np.radians(45.0)
    model = np.identity(4, dtype=np.float32)
    model[:3, :3] = [[np.cos(angle), 0, np.sin(angle)], [0, 1, 0], [-np.sin(angle), 0, np.cos(angle)]]
    model[:3, 3] = (0, 0, 3)
    normal = model[:3, :3] @ np.array([0, 0, -1.0])
    program = tessor.lit_program()
    set_light(program, normal)
    buffer = tspy.Buffer(QUAD - np.float32([0, 0, 3]), np.float32([(0, 0, -1)] * 4), V(*BASE))
    buffer.add_index_buffer(QUAD_INDICES)
    obj = tspy.Object(buffer, program)
    obj.set_drawing_style(tspy.Object.DrawingStyle.DS_triangles)
    obj.set_model_matrix(model)
    tessor.set_uniforms(program, model=model)
    pixels = draw(gl, obj)
    expected = rgb8(np.clip(lit_color(BASE, normal, (0, 0, -1), light_direction=normal), 0, 1))
    assert all(abs(a - b) <= 2 for a, b in zip(pixels[32, 32, :3], expected)), (pixels[32, 32, :3], expected)


LEAN = {"texture": False, "scalars": False, "alpha_cutoff": False, "point_lights": False, "face_normals": False}


@pytest.mark.parametrize("features", [{name: False} for name in LEAN] + [LEAN], ids=list(LEAN) + ["all off"])
@pytest.mark.parametrize("light", [tessor.DirectionalLight((0.6, 0.0, -0.8)),
                                   tessor.DirectionalLight((0.3, 0.5, 0.8), follow_camera=True)],
                         ids=["world", "following the camera"])
@pytest.mark.parametrize("orthographic", [False, True], ids=["perspective", "orthographic"])
def test_a_program_without_features_draws_what_the_default_draws(gl, features, light, orthographic):
    pictures = []
    for program in (tessor.lit_program(), tessor.lit_program(**features)):
        tessor.set_lights(program, [light])
        camera = tspy.Camera()
        if orthographic:
            camera.set_orthographic(3.0, 0.1, 10.0)
        pictures.append(draw(gl, quad(program, [(0.3, 0.2, -1)] * 4), camera=camera))
    assert pictures[0][32, 32, :3].sum() > 0
    assert np.abs(pictures[0] - pictures[1]).max() <= 1


def test_a_program_without_point_lights_refuses_one_and_keeps_its_lights(gl):
    program = tessor.lit_program(point_lights=False)
    set_light(program, (0.6, 0.0, -0.8))
    before = draw(gl, quad(program, [(0, 0, -1)] * 4))
    with pytest.raises(ValueError) as refused:
        tessor.set_lights(program, [tessor.DirectionalLight((0, 0, -1)), tessor.PointLight((0, 0, 0))])
    assert str(refused.value) == ("set_lights(): this program was made with point_lights=False and takes "
                                  "DirectionalLights only")
    np.testing.assert_array_equal(draw(gl, quad(program, [(0, 0, -1)] * 4)), before)


def test_a_program_without_scalars_is_refused_by_set_scalars(gl):
    obj = quad(tessor.lit_program(scalars=False), [(0, 0, -1)] * 4)
    with pytest.raises(ValueError, match=r"has no scalar colour source"):
        tessor.set_scalars(obj, [0.0, 1.0, 0.0, 1.0])


@pytest.mark.parametrize("name", list(LEAN))
def test_features_must_be_true_or_false(name):
    with pytest.raises(TypeError) as refused:
        tessor.lit_program(**{name: 0})
    assert str(refused.value) == f"lit_program(): {name} must be True or False, got 0"
