"""Blending per object ("opaque", "blend", "add") and the order a scene draws
in: render order first, then opaque objects as added, then blended ones back
to front; checked by pixels against colours composited here with numpy."""

import numpy as np
import pytest
import tspy
from OpenGL import GL
from tessor.materials.shader_source import attribute_header

from render_helpers import V
from scene_fixtures import add, offscreen  # noqa: F401 (add is a fixture)

SIZE = 32
MIDDLE = SIZE // 2
BACKGROUND = (0.2, 0.4, 0.6)

VERTEX = attribute_header(["position"]) + """uniform mat4 mvp;
void main() { gl_Position = mvp * vec4(pos, 1.0); }
"""
FRAGMENT = """#version 420
uniform vec4 tint;
out vec4 color;
void main() { color = tint; }
"""

RED = (1.0, 0.0, 0.0, 1.0)
GREEN = (0.0, 1.0, 0.0, 0.4)
BLUE = (0.1, 0.2, 1.0, 0.7)


@pytest.fixture(scope="module")
def renderer(gl_context):
    for made in offscreen(gl_context, SIZE, SIZE):
        made.frame.set_background_color(V(*BACKGROUND))
        made.scene.set_camera(tspy.Camera(V(0, 0, -3), V(0, 0, 0), V(0, 1, 0)))
        yield made


@pytest.fixture(scope="module")
def program(renderer):
    return tspy.ShaderProg(vertex_shader=tspy.Shader(VERTEX, tspy.Shader.ShaderType.VERTEX),
                           fragment_shader=tspy.Shader(FRAGMENT, tspy.Shader.ShaderType.FRAGMENT))


def quad(program, tint, z=0.0, blending="opaque", half=1.0, model_z=None):
    """A square of side 2 * half at depth z (the camera stands at z = -3), or at
    z = 0 moved to model_z by its model matrix."""
    corners = [V(-half, -half, z), V(half, -half, z), V(half, half, z), V(-half, half, z)]
    obj = tspy.BuiltinObjects.quad(corners, V(1, 1, 1), program)
    obj.set_uniform("tint", np.array([tint], np.float32))
    obj.set_blending(blending)
    if model_z is not None:
        model = np.identity(4, np.float32)
        model[2, 3] = model_z
        obj.set_model_matrix(model)
    return obj


def over(behind, tint, blending):
    """What GL makes of `tint` drawn over `behind` (RGBA 0..1)."""
    behind, tint = np.asarray(behind, np.float64), np.asarray(tint, np.float64)
    alpha = tint[3]
    if blending == "opaque":
        return tint
    rgb = tint[:3] * alpha + behind[:3] * (1.0 - alpha if blending == "blend" else 1.0)
    return np.append(np.minimum(rgb, 1.0), alpha + behind[3] * (1.0 - alpha))


def assert_pixel(pixels, rgba, tolerance=2):
    expected = np.round(np.asarray(rgba) * 255.0)
    assert np.abs(pixels[MIDDLE, MIDDLE].astype(np.float64) - expected).max() <= tolerance, \
        (tuple(pixels[MIDDLE, MIDDLE]), tuple(expected))


def test_new_objects_are_opaque_in_render_order_0(program):
    obj = quad(program, RED)
    assert (obj.blending(), obj.render_order()) == ("opaque", 0)


@pytest.mark.parametrize("blending", ["blend", "add"])
def test_a_blended_quad_over_an_opaque_one(renderer, program, add, blending):
    add(quad(program, RED, 0.0, half=2.0), quad(program, GREEN, -1.0, blending))
    pixels = renderer.render()
    assert_pixel(pixels, over(RED, GREEN, blending))
    assert tuple(pixels[0, 0]) == (255, 0, 0, 255)  # outside the blended quad
    # The host's blending and depth writes are back after the draw.
    assert not GL.glIsEnabled(GL.GL_BLEND) and GL.glGetBooleanv(GL.GL_DEPTH_WRITEMASK)


@pytest.mark.parametrize("placed", ["by positions", "by model matrix"])
@pytest.mark.parametrize("far_first", [True, False], ids=["far added first", "near added first"])
def test_two_blended_quads_give_one_picture_whatever_the_order_added(renderer, program, add, far_first, placed):
    def at(tint, z):
        return quad(program, tint, z, "blend") if placed == "by positions" else \
            quad(program, tint, blending="blend", model_z=z)

    opaque = quad(program, RED, 1.0, half=3.0)
    far, near = at(BLUE, 0.0), at(GREEN, -1.0)
    add(opaque, *((far, near) if far_first else (near, far)))
    assert_pixel(renderer.render(), over(over(RED, BLUE, "blend"), GREEN, "blend"))


@pytest.mark.parametrize("blended_first", [True, False])
def test_a_blended_quad_behind_an_opaque_one_stays_hidden(renderer, program, add, blended_first):
    hidden, front = quad(program, GREEN, 0.5, "blend", half=0.5), quad(program, RED, -0.5)
    add(*((hidden, front) if blended_first else (front, hidden)))
    pixels = renderer.render()
    assert tuple(pixels[MIDDLE, MIDDLE]) == (255, 0, 0, 255)
    hit = renderer.engine.pick(MIDDLE, MIDDLE)
    assert hit is not None and hit[0] is front


def test_render_order_comes_before_the_distance_sort(renderer, program, add):
    # The near quad's render order is lower: it is drawn first, and the far one
    # over it, which shows that blended objects write no depth.
    opaque = quad(program, RED, 1.0, half=3.0)
    near, far = quad(program, GREEN, -1.0, "blend"), quad(program, BLUE, 0.0, "blend")
    far.set_render_order(1)
    add(opaque, near, far)
    assert_pixel(renderer.render(), over(over(RED, GREEN, "blend"), BLUE, "blend"))
    far.set_render_order(0)
    assert_pixel(renderer.render(), over(over(RED, BLUE, "blend"), GREEN, "blend"))
    # An opaque object of a lower render order comes before the other opaque ones:
    # with equal depths the later one drawn wins (the frame's depth test is GL_LEQUAL).
    first, second = quad(program, (0, 0, 1, 1), 1.0, half=3.0), quad(program, (1, 1, 0, 1), 1.0, half=3.0)
    add(first, second)
    opaque.set_render_order(5)
    first.set_render_order(2)
    second.set_render_order(-1)
    near.set_blending("opaque")
    far.set_blending("opaque")
    pixels = renderer.render()
    assert tuple(pixels[1, 1]) == (255, 0, 0, 255)  # the red one, of the highest order, drawn last


def test_picking_finds_the_nearest_surface_whatever_its_blending(renderer, program, add):
    opaque, blended = add(quad(program, RED, 0.0, half=2.0), quad(program, GREEN, -1.0, "add"))
    hit = renderer.engine.pick(MIDDLE, MIDDLE)
    assert hit is not None and hit[0] is blended
    blended.set_visible(False)
    hit = renderer.engine.pick(MIDDLE, MIDDLE)
    assert hit is not None and hit[0] is opaque


@pytest.mark.parametrize("call, value, error, message", [
    ("set_blending", "alpha", ValueError, 'set_blending(): mode must be "opaque", "blend" or "add", not \'alpha\''),
    ("set_blending", "Blend", ValueError, 'set_blending(): mode must be "opaque", "blend" or "add", not \'Blend\''),
    ("set_blending", 1, TypeError, None),
    ("set_blending", None, TypeError, None),
    ("set_render_order", 1.5, TypeError, None),
    ("set_render_order", "1", TypeError, None),
    ("set_render_order", 2 ** 40, TypeError, None),
])
def test_refusals_change_nothing(program, call, value, error, message):
    obj = quad(program, RED, blending="add")
    obj.set_render_order(3)
    with pytest.raises(error) as raised:
        getattr(obj, call)(value)
    if message is not None:
        assert str(raised.value) == message
    assert (obj.blending(), obj.render_order()) == ("add", 3)


def test_an_object_with_a_callback_takes_its_place_by_its_distance(renderer, program, add):
    # The near quad, added first, sets its colour in a callback that also calls
    # the scene's; it is still drawn after the far one.
    opaque, near, far = add(quad(program, RED, 1.0, half=3.0), quad(program, RED, -1.0, "blend"),
                            quad(program, BLUE, 0.0, "blend"))
    scene_step = near.set_uniforms_callback()
    green = np.array([GREEN], np.float32)

    def callback(shader_prog):
        scene_step(shader_prog)
        shader_prog.uniform_variable("tint").set(green)

    near.set_uniforms_callback(callback)
    assert_pixel(renderer.render(), over(over(RED, BLUE, "blend"), GREEN, "blend"))


def test_a_callback_that_takes_objects_out_during_a_sorted_draw(renderer, program, add):
    # The far quad is drawn first and takes the near one and itself out of the
    # scene: the near one is not drawn in that picture, and the next has neither.
    opaque, near, far = add(quad(program, RED, 1.0, half=3.0), quad(program, GREEN, -1.0, "blend"),
                            quad(program, BLUE, 0.0, "blend"))
    scene_step = far.set_uniforms_callback()
    scene = renderer.scene

    def callback(shader_prog):
        scene_step(shader_prog)
        scene.remove_object(near)
        scene.remove_object(far)

    far.set_uniforms_callback(callback)
    assert_pixel(renderer.render(), over(RED, BLUE, "blend"))
    assert_pixel(renderer.render(), RED)
    scene.add_object(near)  # for the fixture, which takes out what it added
    scene.add_object(far)
    far.set_uniforms_callback(scene_step)
