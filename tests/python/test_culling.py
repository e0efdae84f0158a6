"""Face culling per object: "none" (the host's culling, none by default),
"back" or "front", counter-clockwise being the front; seen from both sides, in
pictures and picks, with the host's settings back after every draw."""

import pytest
import tspy
from OpenGL import GL

from render_helpers import V
from scene_fixtures import add, offscreen  # noqa: F401 (add is a fixture)

SIZE = 32
RED = (255, 0, 0, 255)
BACKGROUND = (0, 0, 0, 0)
# Counter-clockwise seen from -z (where the camera looks along +z, x runs to the left).
TRIANGLE = [V(0.5, -0.5, 0), V(-0.5, -0.5, 0), V(0.0, 0.5, 0)]
SIDES = {"front": -3.0, "back": 3.0}  # the camera's z for each side it sees


@pytest.fixture(scope="module")
def renderer(gl_context):
    yield from offscreen(gl_context, SIZE, SIZE)


@pytest.fixture
def triangle(add):
    obj, = add(tspy.BuiltinObjects.triangle(TRIANGLE, V(1, 0, 0)))
    return obj


def seen_from(renderer, side):
    renderer.scene.set_camera(tspy.Camera(V(0, 0, SIDES[side]), V(0, 0, 0), V(0, 1, 0)))
    return tuple(renderer.render()[SIZE // 2, SIZE // 2])


@pytest.mark.parametrize("face, shown", [("none", {"front", "back"}), ("back", {"front"}), ("front", {"back"})])
@pytest.mark.parametrize("side", ["front", "back"])
def test_each_mode_from_each_side(renderer, triangle, face, shown, side):
    triangle.set_culling(face)
    assert triangle.culling() == face
    assert seen_from(renderer, side) == (RED if side in shown else BACKGROUND)
    hit = renderer.engine.pick(SIZE // 2, SIZE // 2)
    assert (hit is not None and hit[0] is triangle) == (side in shown)
    assert not GL.glIsEnabled(GL.GL_CULL_FACE)


def test_a_new_object_culls_nothing(renderer, triangle):
    assert triangle.culling() == "none"
    assert seen_from(renderer, "back") == RED


def test_the_hosts_culling_holds_for_none_and_comes_back_after_the_draw(renderer, add):
    # The host culls back faces with clockwise fronts. A green triangle culling
    # back faces (the engine's settings: counter-clockwise fronts) shows its front;
    # a red one drawn after it with "none" gets the host's settings back, which
    # cull it; after the draw the host has its settings again.
    big = [V(3 * p.x, 2.5 * p.y, 0) for p in TRIANGLE]
    green, red = add(tspy.BuiltinObjects.triangle([V(p.x + 0.5, p.y, 0) for p in big], V(0, 1, 0)),
                     tspy.BuiltinObjects.triangle(big, V(1, 0, 0)))
    green.set_culling("back")
    renderer.scene.set_camera(tspy.Camera(V(0, 0, SIDES["front"]), V(0, 0, 0), V(0, 1, 0)))
    GL.glEnable(GL.GL_CULL_FACE)
    GL.glCullFace(GL.GL_BACK)
    GL.glFrontFace(GL.GL_CW)
    try:
        pixels = renderer.render()
        assert GL.glIsEnabled(GL.GL_CULL_FACE)
        assert (GL.glGetIntegerv(GL.GL_CULL_FACE_MODE), GL.glGetIntegerv(GL.GL_FRONT_FACE)) == (GL.GL_BACK, GL.GL_CW)
        GL.glFrontFace(GL.GL_CCW)
        shown = renderer.render()
    finally:
        GL.glDisable(GL.GL_CULL_FACE)
        GL.glFrontFace(GL.GL_CCW)
    row = SIZE // 2
    # Right of the middle only the red one lies, left of it both.
    assert (tuple(pixels[row, row + 5]), tuple(pixels[row, row - 5])) == (BACKGROUND, (0, 255, 0, 255))
    # With counter-clockwise fronts the host culls neither: red, drawn last, covers green.
    assert (tuple(shown[row, row + 5]), tuple(shown[row, row - 5])) == (RED, RED)


@pytest.mark.parametrize("face, error, message", [
    ("sideways", ValueError, 'set_culling(): face must be "none", "back" or "front", not \'sideways\''),
    ("", ValueError, 'set_culling(): face must be "none", "back" or "front", not \'\''),
    (1, TypeError, None),
    (None, TypeError, None),
])
def test_refusals_change_nothing(triangle, face, error, message):
    triangle.set_culling("front")
    with pytest.raises(error) as raised:
        triangle.set_culling(face)
    if message is not None:
        assert str(raised.value) == message
    assert triangle.culling() == "front"
