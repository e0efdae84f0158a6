"""Textures (tessor.Texture, Object.set_texture): texels land where the
documented orientation says (the first row is the top of the image) through
both draw paths and a uniforms callback; mipmapped and float textures sample;
several textures per object; a draw leaves no texture bound; wrong arguments
are refused naming the problem; and a texture is a GL object like a buffer
(deleted once, queued when dropped away from its context, refused in another)."""

import numpy as np
import pytest
import tspy

from helpers import program_report, read_pixels
from lifetime_probe import TEXTURES, GLNameWindow
from render_helpers import V, engine_frame_scene
from tessor import Texture, set_uniforms

Kind = tspy.Shader.ShaderType

# The whole surface, texture coordinates (0, 0) at the bottom left, (1, 1) at the top right.
CORNERS = np.array([(-1, -1, 0), (1, -1, 0), (1, 1, 0), (-1, 1, 0)], dtype=np.float32)
UV = np.array([(0, 0), (1, 0), (1, 1), (0, 1)], dtype=np.float32)

VERTEX = """#version 420
layout ( location = 0 ) in vec3 pos;
layout ( location = 1 ) in vec2 uv_in;
out vec2 uv;
void main() { uv = uv_in; gl_Position = vec4(pos, 1.0); }"""

FRAGMENT = """#version 420
in vec2 uv;
uniform sampler2D image;
uniform sampler2D tint;
uniform int tinted;
layout ( location = 0 ) out vec4 color;
void main() { color = texture(image, uv) * (tinted == 1 ? texture(tint, uv) : vec4(1.0)); }"""

RED, GREEN, BLUE, WHITE = (255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 255)
# First row (top): red, green; second row (bottom): blue, white.
TEXELS = np.array([[RED, GREEN], [BLUE, WHITE]], dtype=np.uint8)


@pytest.fixture(scope="module")
def texture_program(engine):
    return tspy.ShaderProg(vertex_shader=tspy.Shader(VERTEX, Kind.VERTEX),
                           fragment_shader=tspy.Shader(FRAGMENT, Kind.FRAGMENT))


def textured_quad(program, **textures):
    buffer = tspy.Buffer(CORNERS, V(0, 0, 0))
    buffer.add_index_buffer(np.array([0, 1, 2, 0, 2, 3], dtype=np.uint32))
    buffer.set_attribute(1, UV)
    quad = tspy.Object(buffer, program)
    quad.set_drawing_style(tspy.Object.DrawingStyle.DS_triangles)
    for sampler, texture in textures.items():
        quad.set_texture(sampler, texture)
    return quad


def quadrants(pixels):
    """RGB at the middle of the top left, top right, bottom left and bottom right
    quarters of the surface (read_pixels rows count from the bottom)."""
    size = pixels.shape[0]
    low, high = size // 4, 3 * size // 4
    return [tuple(int(v) for v in pixels[row, column, :3]) for row, column in
            ((high, low), (high, high), (low, low), (low, high))]


def draw(quad, through):
    if through == "object":
        quad.draw()
        return None
    graph = engine_frame_scene(quad)
    if through == "callback":
        quad.set_uniforms_callback(lambda program: None)
    graph[0].redraw()
    return graph


IMAGES = {
    "uint8 RGB": TEXELS,
    "uint8 RGBA": np.concatenate([TEXELS, np.full((2, 2, 1), 255, np.uint8)], axis=2),
    "float32 RGB": TEXELS.astype(np.float32) / 255,
    "uint8 RGB, not contiguous": np.ascontiguousarray(TEXELS[:, ::-1])[:, ::-1],
}


@pytest.mark.parametrize("through", ["scene", "object", "callback"])
@pytest.mark.parametrize("image", IMAGES.values(), ids=IMAGES.keys())
def test_nearest_texels_land_in_the_documented_quadrants(gl, texture_program, image, through):
    texture = Texture(image, filter="nearest", mipmaps=False)
    assert (texture.height, texture.width, texture.channels) == (2, 2, image.shape[2])
    graph = draw(textured_quad(texture_program, image=texture), through)  # noqa: F841 (kept for the read)
    assert quadrants(read_pixels(gl)) == [RED, GREEN, BLUE, WHITE]


def test_grey_and_float_values_sample_exactly(gl, texture_program):
    grey = np.array([[0.25, 0.5], [0.75, 1.0]], dtype=np.float32)
    textured_quad(texture_program, image=Texture(grey, filter="nearest")).draw()
    assert quadrants(read_pixels(gl)) == [(64, 64, 64), (128, 128, 128), (191, 191, 191), (255, 255, 255)]


def test_mipmaps_average_a_minified_checkerboard(gl, texture_program):
    # One-texel checks, three texels to a pixel: the mipmapped texture samples
    # the averaged levels (grey), the other one single texels (black or white,
    # alternating, since pixel centres fall on texels 3i + 1).
    size = 3 * read_pixels(gl).shape[0]
    checks = ((np.indices((size, size)).sum(axis=0) % 2) * 255).astype(np.uint8)
    textured_quad(texture_program, image=Texture(checks, mipmaps=True)).draw()
    mipmapped = read_pixels(gl)[..., 0]
    assert 120 <= mipmapped.min() and mipmapped.max() <= 135
    textured_quad(texture_program, image=Texture(checks, filter="nearest", mipmaps=False)).draw()
    assert set(np.unique(read_pixels(gl)[..., 0])) == {0, 255}


def test_several_textures_and_a_replaced_one(gl, texture_program):
    tint = Texture(np.array([[[255, 0, 255]]], dtype=np.uint8), filter="nearest")
    quad = textured_quad(texture_program, image=Texture(TEXELS, filter="nearest"), tint=tint)
    set_uniforms(texture_program, tinted=1)
    try:
        quad.draw()
        assert quadrants(read_pixels(gl)) == [RED, (0, 0, 0), BLUE, (255, 0, 255)]
        quad.set_texture("image", Texture(np.full((1, 1, 3), 255, np.uint8)))
        graph = engine_frame_scene(quad)
        graph[0].redraw()
        assert quadrants(read_pixels(gl)) == [(255, 0, 255)] * 4
    finally:
        set_uniforms(texture_program, tinted=0)


def test_a_draw_leaves_no_texture_bound(gl, texture_program):
    quad = textured_quad(texture_program, image=Texture(TEXELS), tint=Texture(TEXELS))
    for through in ("object", "scene", "callback"):
        graph = draw(quad, through)  # noqa: F841
        bound = []
        for unit in range(2):
            gl.glActiveTexture(gl.GL_TEXTURE0 + unit)
            bound.append(gl.glGetIntegerv(gl.GL_TEXTURE_BINDING_2D))
        gl.glActiveTexture(gl.GL_TEXTURE0)
        assert (through, bound) == (through, [0, 0])


def test_objects_one_after_another_each_draw_their_own_texture(gl, texture_program):
    # Four strips drawn in one scene with textures A, A, B, A: a texture left
    # bound for the next object must never stand in for another.
    colours = {"A": (255, 0, 255), "B": (0, 255, 255)}
    textures = {name: Texture(np.array([[colour]], dtype=np.uint8), filter="nearest") for name, colour in colours.items()}
    strips = []
    for i, name in enumerate("AABA"):
        quad = textured_quad(texture_program, image=textures[name])
        left, right = -1.0 + 0.5 * i, -0.5 + 0.5 * i
        quad.buffer().update(0, np.array([(left, -1, 0), (right, -1, 0), (right, 1, 0), (left, 1, 0)], np.float32))
        strips.append(quad)
    graph = engine_frame_scene(*strips)
    graph[0].redraw()
    row = read_pixels(gl)[32]
    size = row.shape[0]
    assert [tuple(int(v) for v in row[size * (2 * i + 1) // 8, :3]) for i in range(4)] == \
        [colours[name] for name in "AABA"]


TEXTURE_REFUSALS = [
    ([[1, 2], [3, 4]], {}, TypeError, "Texture() needs a numpy array of uint8 or float32, not list"),
    (np.zeros((2, 2), np.int32), {}, TypeError, "Texture(): the image must be uint8 or float32, got int32"),
    (np.zeros((2, 2), np.float64), {}, TypeError, "Texture(): the image must be uint8 or float32, got float64"),
    (np.zeros(4, np.uint8), {}, ValueError,
     "Texture(): the image must have shape (H, W) or (H, W, C) with C = 1..4, got (4,)"),
    (np.zeros((2, 2, 5), np.uint8), {}, ValueError, "Texture(): an image has 1 to 4 channels, got 5"),
    (np.zeros((0, 2), np.uint8), {}, ValueError, "Texture(): the image must be 1 to {max} texels high and wide, "
     "got 0 by 2"),
    (np.zeros((2, 2), np.uint8), {"filter": "cubic"}, ValueError,
     "Texture(): filter must be 'linear' or 'nearest', got 'cubic'"),
    (np.zeros((2, 2), np.uint8), {"wrap": "clip"}, ValueError,
     "Texture(): wrap must be 'repeat', 'clamp' or 'mirror', got 'clip'"),
    (np.zeros((2, 2, 3), np.float32), {"srgb": True}, ValueError,
     "Texture(): srgb needs uint8 colour (3 or 4 channels), got 3 float32 channel(s)"),
]


@pytest.mark.parametrize("image, options, error, message", TEXTURE_REFUSALS)
def test_texture_refusals_name_the_problem(gl, image, options, error, message):
    with pytest.raises(error) as raised:
        Texture(image, **options)
    assert str(raised.value) == message.format(max=gl.glGetIntegerv(gl.GL_MAX_TEXTURE_SIZE))


def test_texture_options_are_keywords_and_flags_are_bools(gl):
    with pytest.raises(TypeError):
        Texture(TEXELS, "nearest")
    with pytest.raises(TypeError):
        Texture(TEXELS, mipmaps="yes")


SET_REFUSALS = [
    ("missing", "texture", ValueError, "set_texture(): the object's program has no active uniform named 'missing'"),
    ("tinted", "texture", ValueError, "set_texture(): the uniform 'tinted' is not a sampler2D, so it cannot take a "
     "texture"),
    ("image", None, TypeError, "set_texture() needs a tessor.Texture, not NoneType"),
    ("image", 3, TypeError, "set_texture() needs a tessor.Texture, not int"),
]


@pytest.mark.parametrize("sampler, value, error, message", SET_REFUSALS)
def test_set_texture_refusals_change_nothing(gl, texture_program, sampler, value, error, message):
    quad = textured_quad(texture_program, image=Texture(TEXELS, filter="nearest", mipmaps=False))
    with pytest.raises(error) as raised:
        quad.set_texture(sampler, Texture(np.zeros((1, 1), np.uint8)) if value == "texture" else value)
    assert str(raised.value) == message
    quad.draw()
    assert quadrants(read_pixels(gl)) == [RED, GREEN, BLUE, WHITE]


def test_a_dropped_texture_gives_its_name_back_once(gl, texture_program):
    window = GLNameWindow()
    for _ in range(5):
        quad = textured_quad(texture_program, image=Texture(TEXELS))
        quad.draw()
        del quad
    window.close()
    assert window.created()[TEXTURES] == 5
    assert window.live() == {}


def test_a_texture_in_another_context_is_refused():
    # An object that holds it is drawn in the other context: refused on its buffer, met first.
    foreign = ("{} was created in another OpenGL context than the one current, whose objects it cannot reach: "
               "make its own context (or one sharing objects with it) current first")
    assert program_report("textures", "foreign", quiet=True, timeout=60) == {
        "set_texture": ["RuntimeError", foreign.format("Texture")], "draw": ["RuntimeError", foreign.format("Buffer")],
        "pixel": [0, 0, 0, 0], "errors": []}


def test_a_texture_dropped_away_from_its_context_waits_for_its_next_use():
    assert program_report("textures", "dropped-away", quiet=True, timeout=60) == {
        "made": {TEXTURES: 1}, "waiting": {TEXTURES: 1}, "after the next use": {}, "pixel": [0, 255, 0, 255],
        "errors": []}


def test_set_texture_comes_after_the_objects_other_methods():
    names = list(vars(tspy.Object))
    assert names.index("set_texture") > max(names.index(name) for name in ("set_model_matrix", "shader_prog"))
    assert tspy.Object.set_texture.__doc__.splitlines()[0] == (
        "set_texture(self: tspy.Object, sampler_name: str, texture: object) -> None")
