"""Reading the picture back with tessor: colours top row first with alpha,
depth, regions, framebuffer objects, and refusals that change nothing."""

import numpy as np
import pytest
import tspy

import tessor
from helpers import SURFACE_SIZE, get_int, run_program
from render_helpers import V, clip_space_program, make_object

S = SURFACE_SIZE


def paint(GL, rectangles):
    """Clears rectangles (x, y from the bottom left, width, height) to RGBA colours."""
    GL.glEnable(GL.GL_SCISSOR_TEST)
    try:
        for (x, y, width, height), color in rectangles:
            GL.glScissor(x, y, width, height)
            GL.glClearColor(*color)
            GL.glClear(GL.GL_COLOR_BUFFER_BIT)
    finally:
        GL.glDisable(GL.GL_SCISSOR_TEST)
        GL.glClearColor(0.0, 0.0, 0.0, 1.0)


# Whole surface dark blue and half transparent; a red block in the top left
# corner, a green one in the bottom right, a white pixel in the top right.
PICTURE = [((0, 0, S, S), (0.0, 0.0, 0.2, 0.5)),
           ((0, S - 16, 16, 16), (1.0, 0.0, 0.0, 1.0)),
           ((S - 8, 0, 8, 4), (0.0, 1.0, 0.0, 0.0)),
           ((S - 1, S - 1, 1, 1), (1.0, 1.0, 1.0, 1.0))]


@pytest.mark.parametrize("row, column, rgba", [
    pytest.param(0, 0, (255, 0, 0, 255), id="top left is red"),
    pytest.param(15, 15, (255, 0, 0, 255), id="red block's last pixel"),
    pytest.param(16, 0, (0, 0, 51, 128), id="below the red block"),
    pytest.param(0, S - 1, (255, 255, 255, 255), id="top right pixel"),
    pytest.param(S - 1, S - 1, (0, 255, 0, 0), id="bottom right is green, alpha 0"),
    pytest.param(S - 4, S - 8, (0, 255, 0, 0), id="green block's top left"),
    pytest.param(S - 5, S - 8, (0, 0, 51, 128), id="above the green block"),
    pytest.param(S - 1, 0, (0, 0, 51, 128), id="bottom left"),
])
def test_pixels_are_rgba_top_row_first(gl, row, column, rgba):
    paint(gl, PICTURE)
    pixels = tessor.read_pixels()
    assert pixels.shape == (S, S, 4) and pixels.dtype == np.uint8 and pixels.flags["C_CONTIGUOUS"]
    assert tuple(pixels[row, column]) == rgba


def test_a_region_is_the_bottom_left_corner_top_row_first(gl):
    paint(gl, PICTURE)
    whole = tessor.read_pixels()
    part = tessor.read_pixels(S, 8)
    assert part.shape == (8, S, 4)
    assert np.array_equal(part, whole[-8:])
    assert tuple(part[-1, -1]) == (0, 255, 0, 0)
    assert np.array_equal(tessor.read_pixels(5, S), whole[:, :5])


def test_a_scene_drawn_by_the_engine_reads_back_where_it_was_drawn(gl):
    # A triangle in clip coordinates over the upper half: its top edge is the
    # picture's top row, its tip reaches down to the middle.
    frame, scene = tspy.Frame(), tspy.Scene()
    frame.set_background_color(V(0, 0, 1))
    frame.add_scene(scene)
    scene.add_object(make_object([(-1, 1, 0), (1, 1, 0), (0, 0, 0)], (1, 0.5, 0), clip_space_program()))
    frame.draw()
    pixels = tessor.read_pixels()
    assert tuple(pixels[0, S // 2]) == (255, 128, 0, 255)
    assert tuple(pixels[S // 2 - 2, S // 2]) == (255, 128, 0, 255)
    assert tuple(pixels[S - 1, S // 2]) == (0, 0, 255, 255)
    assert tuple(pixels[2, 0]) == (0, 0, 255, 255)


def tilted_plane_depth(rows, columns):
    """Window depth of the plane z = 0.5 x + 0.25 y (clip coordinates) at pixel
    centres, top row first."""
    x = (np.arange(columns) + 0.5) / columns * 2 - 1
    y = 1 - (np.arange(rows) + 0.5) / rows * 2
    return (0.5 * x[None, :] + 0.25 * y[:, None]) * 0.5 + 0.5


def draw_tilted_plane(GL):
    corners = [(-1, -1, -0.75), (1, -1, 0.25), (1, 1, 0.75), (-1, 1, -0.25)]
    plane = make_object(corners, (1, 1, 1), clip_space_program(), indices=[0, 1, 2, 0, 2, 3])
    GL.glEnable(GL.GL_DEPTH_TEST)
    try:
        plane.draw()
    finally:
        GL.glDisable(GL.GL_DEPTH_TEST)


def test_depth_of_a_tilted_plane_top_row_first(gl):
    draw_tilted_plane(gl)
    depth = tessor.read_depth()
    assert depth.shape == (S, S) and depth.dtype == np.float32
    assert np.abs(depth - tilted_plane_depth(S, S)).max() < 1e-5
    assert depth[0, -1] > 0.85 and depth[-1, 0] < 0.15  # far at the top right, near at the bottom left


def test_depth_where_nothing_was_drawn_is_the_cleared_value(gl):
    gl.glClearDepth(0.25)
    gl.glClear(gl.GL_DEPTH_BUFFER_BIT)
    gl.glClearDepth(1.0)
    assert np.abs(tessor.read_depth(3, 2) - 0.25).max() < 1e-6  # a 24-bit depth buffer


@pytest.mark.parametrize("read", [tessor.read_pixels, tessor.read_depth], ids=["pixels", "depth"])
@pytest.mark.parametrize("width, height, error, message", [
    pytest.param(S + 1, None, ValueError, f"cannot read {S + 1}x{S} pixels: the framebuffer has {S}x{S}", id="wide"),
    pytest.param(None, S + 1, ValueError, f"cannot read {S}x{S + 1} pixels: the framebuffer has {S}x{S}", id="tall"),
    pytest.param(1000, 1000, ValueError, f"cannot read 1000x1000 pixels: the framebuffer has {S}x{S}", id="both"),
    pytest.param(0, 4, ValueError, "the region to read must have a positive size, not 0x4", id="empty"),
    pytest.param(4, -1, ValueError, "the region to read must have a positive size, not 4x-1", id="negative"),
    pytest.param(4.0, 4, TypeError, "width must be an int or None, not float", id="float"),
    pytest.param(4, "4", TypeError, "height must be an int or None, not str", id="text"),
    pytest.param(True, 4, TypeError, "width must be an int or None, not bool", id="bool"),
])
def test_bad_sizes_are_refused(gl, read, width, height, error, message):
    with pytest.raises(error) as raised:
        read(width, height)
    assert str(raised.value) == message


def test_the_callers_pack_state_is_used_around_and_given_back(gl):
    # A bound pixel-pack buffer would turn the array address into an offset
    # into that buffer; odd alignment and row length would skew the rows.
    paint(gl, PICTURE)
    expected = np.zeros((S, S, 4), np.uint8)
    expected[:] = (0, 0, 51, 128)
    expected[:16, :16] = (255, 0, 0, 255)
    expected[S - 4:, S - 8:] = (0, 255, 0, 0)
    expected[0, S - 1] = (255, 255, 255, 255)
    pack_buffer = gl.glGenBuffers(1)
    gl.glBindBuffer(gl.GL_PIXEL_PACK_BUFFER, pack_buffer)
    gl.glBufferData(gl.GL_PIXEL_PACK_BUFFER, 16, None, gl.GL_STREAM_READ)
    gl.glPixelStorei(gl.GL_PACK_ALIGNMENT, 8)
    gl.glPixelStorei(gl.GL_PACK_ROW_LENGTH, 100)
    gl.glPixelStorei(gl.GL_PACK_SKIP_ROWS, 3)
    try:
        assert np.array_equal(tessor.read_pixels(), expected)
        assert tessor.read_depth(7, 5).shape == (5, 7)
        assert get_int(gl, gl.GL_PIXEL_PACK_BUFFER_BINDING) == int(pack_buffer)
        assert get_int(gl, gl.GL_PACK_ALIGNMENT) == 8
        assert get_int(gl, gl.GL_PACK_ROW_LENGTH) == 100
        assert get_int(gl, gl.GL_PACK_SKIP_ROWS) == 3
    finally:
        gl.glPixelStorei(gl.GL_PACK_ALIGNMENT, 4)
        gl.glPixelStorei(gl.GL_PACK_ROW_LENGTH, 0)
        gl.glPixelStorei(gl.GL_PACK_SKIP_ROWS, 0)
        gl.glBindBuffer(gl.GL_PIXEL_PACK_BUFFER, 0)
        gl.glDeleteBuffers(1, [pack_buffer])


@pytest.fixture(params=[0, 4], ids=["single-sampled", "4 samples"])
def framebuffer_object(request, gl):
    """A 24 × 20 framebuffer object with colour and depth, bound for drawing and reading."""
    samples = request.param
    framebuffer = gl.glGenFramebuffers(1)
    renderbuffers = gl.glGenRenderbuffers(2)
    gl.glBindFramebuffer(gl.GL_FRAMEBUFFER, framebuffer)
    for renderbuffer, internal, attachment in zip(renderbuffers, (gl.GL_RGBA8, gl.GL_DEPTH_COMPONENT24),
                                                  (gl.GL_COLOR_ATTACHMENT0, gl.GL_DEPTH_ATTACHMENT)):
        gl.glBindRenderbuffer(gl.GL_RENDERBUFFER, renderbuffer)
        gl.glRenderbufferStorageMultisample(gl.GL_RENDERBUFFER, samples, internal, 24, 20)
        gl.glFramebufferRenderbuffer(gl.GL_FRAMEBUFFER, attachment, gl.GL_RENDERBUFFER, renderbuffer)
    gl.glBindRenderbuffer(gl.GL_RENDERBUFFER, 0)
    assert gl.glCheckFramebufferStatus(gl.GL_FRAMEBUFFER) == gl.GL_FRAMEBUFFER_COMPLETE
    gl.glViewport(0, 0, 24, 20)
    gl.glClear(gl.GL_COLOR_BUFFER_BIT | gl.GL_DEPTH_BUFFER_BIT)
    yield framebuffer, samples
    gl.glBindFramebuffer(gl.GL_FRAMEBUFFER, 0)
    gl.glDeleteFramebuffers(1, [framebuffer])
    gl.glDeleteRenderbuffers(2, renderbuffers)


def test_a_framebuffer_object_reads_at_its_own_size_resolved(gl, framebuffer_object):
    framebuffer, samples = framebuffer_object
    assert tessor.framebuffer_size() == (24, 20)
    assert get_int(gl, gl.GL_SAMPLES) == samples
    paint(gl, [((0, 0, 24, 20), (0, 0, 1, 1)), ((0, 10, 12, 10), (1, 0, 0, 1))])
    draw_tilted_plane(gl)  # drawn in white over the whole of it
    depth = tessor.read_depth()
    pixels = tessor.read_pixels()
    assert pixels.shape == (20, 24, 4) and np.all(pixels == 255)
    # Multisampled, a pixel's depth is that of one of its samples, less than
    # half a pixel's step of the plane (0.021 per column) from its centre.
    assert np.abs(depth - tilted_plane_depth(20, 24)).max() < (0.011 if samples else 1e-5)
    with pytest.raises(ValueError, match="the framebuffer has 24x20"):
        tessor.read_pixels(S, S)
    # The resolve borrowed the bindings and gave them back.
    assert get_int(gl, gl.GL_READ_FRAMEBUFFER_BINDING) == int(framebuffer)
    assert get_int(gl, gl.GL_DRAW_FRAMEBUFFER_BINDING) == int(framebuffer)


def test_multisampled_edges_read_back_blended(gl):
    framebuffer = gl.glGenFramebuffers(1)
    renderbuffer = gl.glGenRenderbuffers(1)
    gl.glBindFramebuffer(gl.GL_FRAMEBUFFER, framebuffer)
    gl.glBindRenderbuffer(gl.GL_RENDERBUFFER, renderbuffer)
    gl.glRenderbufferStorageMultisample(gl.GL_RENDERBUFFER, 4, gl.GL_RGBA8, S, S)
    gl.glFramebufferRenderbuffer(gl.GL_FRAMEBUFFER, gl.GL_COLOR_ATTACHMENT0, gl.GL_RENDERBUFFER, renderbuffer)
    try:
        gl.glClear(gl.GL_COLOR_BUFFER_BIT)
        make_object([(-0.9, -0.8, 0), (0.9, -0.7, 0), (0.1, 0.9, 0)], (1, 1, 1), clip_space_program(),
                    indices=[0, 1, 2]).draw()
        reds = set(np.unique(tessor.read_pixels()[..., 0]).tolist())
    finally:
        gl.glBindFramebuffer(gl.GL_FRAMEBUFFER, 0)
        gl.glDeleteFramebuffers(1, [framebuffer])
        gl.glDeleteRenderbuffers(1, [renderbuffer])
    assert {0, 255} < reds  # partly covered pixels in between


def test_without_a_current_context_reading_is_refused():
    result = run_program("readback", "without-context")
    assert result.returncode == 0, result.stderr
    message = "no current OpenGL context on this thread: make a context current before reading pixels"
    assert result.stdout.splitlines() == [message] * 4 + ["(8, 8, 4)"]


def test_save_png_writes_what_was_read(gl, tmp_path):
    from PIL import Image

    paint(gl, PICTURE)
    pixels = tessor.read_pixels()
    tessor.save_png(pixels, tmp_path / "rgba.png")
    tessor.save_png(pixels[..., :3], str(tmp_path / "rgb.png"))
    assert np.array_equal(np.asarray(Image.open(tmp_path / "rgba.png")), pixels)
    assert np.array_equal(np.asarray(Image.open(tmp_path / "rgb.png")), pixels[..., :3])


@pytest.mark.parametrize("picture, message", [
    pytest.param(np.zeros((4, 4), np.uint8), "a picture is a (height, width, 3 or 4) uint8 array, not (4, 4) uint8",
                 id="grey"),
    pytest.param(np.zeros((4, 4, 4), np.float32),
                 "a picture is a (height, width, 3 or 4) uint8 array, not (4, 4, 4) float32", id="float"),
    pytest.param(np.zeros((4, 4, 2), np.uint8), "a picture is a (height, width, 3 or 4) uint8 array, not (4, 4, 2) uint8",
                 id="two channels"),
])
def test_save_png_refuses_what_is_not_a_picture(tmp_path, picture, message):
    with pytest.raises(ValueError) as raised:
        tessor.save_png(picture, tmp_path / "x.png")
    assert str(raised.value) == message
    assert not (tmp_path / "x.png").exists()


def test_without_pillow_saving_names_what_to_install(tmp_path):
    result = run_program("readback", "without-pillow", tmp_path / "x.png")
    assert result.returncode == 0, result.stderr
    assert result.stdout.strip() == ("saving a PNG needs Pillow, an optional dependency of tessor: "
                                     "pip install Pillow (or pip install 'tessor[image]')")
    assert not (tmp_path / "x.png").exists()


def test_reading_needs_no_pyopengl():
    result = run_program("readback", "without-pyopengl")
    assert result.returncode == 0, result.stderr
    assert result.stdout.strip() == "(8, 16, 4) [0, 255, 0, 255] False"


def test_reading_needs_no_gl_library_beside_egl():
    result = run_program("readback", "without-libopengl")
    assert result.returncode == 0, result.stderr
    assert result.stdout.strip() == "(8, 16, 4) [0, 255, 0, 255] (8, 16) None"


def test_a_glfw_window_reads_at_its_size(display):
    # A GLX context: the size of the default framebuffer comes from GLX, and a
    # multisampled window resolves on reading.
    result = run_program("readback", "glfw-window", env={"DISPLAY": display})
    assert result.returncode == 0, result.stderr
    assert result.stdout.splitlines() == ["(120, 90) (90, 120, 4) [0, 255, 0, 255] (90, 120)",
                                          "cannot read 120x91 pixels: the framebuffer has 120x90"]
