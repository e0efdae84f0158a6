"""tessor.Offscreen: a scene rendered without a display into an array, a PNG
file and a notebook's picture."""

import io

import numpy as np
import pytest
import tspy
from PIL import Image

import tessor
from helpers import run_program
from render_helpers import V

BACKGROUND = (0.1, 0.2, 0.3)
ORANGE = (1.0, 0.6, 0.0)


@pytest.fixture
def restore_context(gl_context):
    """Each Offscreen makes its own context current: the session's comes back after."""
    yield
    gl_context.make_current()


def sphere_view(renderer):
    """An orange sphere of radius 0.5 in the middle of the picture, seen from 4 units away."""
    renderer.frame.set_background_color(V(*BACKGROUND))
    renderer.scene.set_camera(tspy.Camera(V(0, 0, -4), V(0, 0, 1), V(0, 1, 0)))
    renderer.scene.add_object(tspy.BuiltinObjects.sphere(V(0, 0, 1), 0.5, V(*ORANGE), 5))


def extent(mask):
    rows, columns = np.nonzero(mask)
    return rows.max() - rows.min() + 1, columns.max() - columns.min() + 1


@pytest.mark.parametrize("width, height", [pytest.param(96, 64, id="landscape"), pytest.param(50, 90, id="portrait")])
def test_render_gives_the_picture_with_the_camera_at_its_size(restore_context, width, height):
    # The camera is set after the renderer was made: the render still gives it
    # the picture's size, so the sphere comes out round in any shape of picture.
    with tessor.Offscreen(width, height, samples=0) as renderer:
        sphere_view(renderer)
        pixels = renderer.render()
        assert (renderer.camera.width(), renderer.camera.height()) == (width, height)
    assert pixels.shape == (height, width, 4) and pixels.dtype == np.uint8
    assert tuple(pixels[height // 2, width // 2]) == (255, 153, 0, 255)
    assert tuple(pixels[0, 0]) == (26, 51, 76, 255)
    sphere = (pixels[..., :3] == (255, 153, 0)).all(axis=-1)
    rows, columns = extent(sphere)
    assert abs(rows - columns) <= 1 and rows > 8


def test_resize_changes_the_next_picture(restore_context):
    with tessor.Offscreen(40, 40, samples=4) as renderer:
        sphere_view(renderer)
        small = renderer.render()
        renderer.resize(120, 80)
        large = renderer.render()
        assert (renderer.width, renderer.height, renderer.samples) == (120, 80, 4)
    assert small.shape == (40, 40, 4) and large.shape == (80, 120, 4)
    assert extent((large[..., 0] > 200) & (large[..., 2] < 50))[0] > 1.5 * extent((small[..., 0] > 200) &
                                                                                    (small[..., 2] < 50))[0]


def test_multisampling_blends_the_outline(restore_context):
    def render(samples):
        with tessor.Offscreen(64, 64, samples=samples) as renderer:
            sphere_view(renderer)
            return renderer.render()

    plain, smooth = render(0), render(4)
    # Without samples a pixel is the sphere or the background; with them the
    # outline has mixtures, and the inside is the same.
    assert {tuple(p) for p in plain[..., :3].reshape(-1, 3)} == {(255, 153, 0), (26, 51, 76)}
    assert len({tuple(p) for p in smooth[..., :3].reshape(-1, 3)}) >= 5  # 1, 2 or 3 samples of 4 covered
    assert tuple(smooth[32, 32]) == (255, 153, 0, 255)


def test_depth_of_the_last_render(restore_context):
    with tessor.Offscreen(32, 24, samples=0) as renderer:
        sphere_view(renderer)
        renderer.render()
        depth = renderer.depth()
    assert depth.shape == (24, 32) and depth.dtype == np.float32
    assert depth[0, 0] == 1.0  # nothing drawn there
    assert 0.5 < depth[12, 16] < 1.0


def test_save_and_the_notebook_picture_are_the_render(restore_context, tmp_path):
    with tessor.Offscreen(48, 32) as renderer:
        sphere_view(renderer)
        returned = renderer.save(tmp_path / "picture.png")
        shown = renderer._repr_png_()
        again = renderer.render()
    assert np.array_equal(np.asarray(Image.open(tmp_path / "picture.png")), returned)
    assert shown[:8] == b"\x89PNG\r\n\x1a\n"
    assert np.array_equal(np.asarray(Image.open(io.BytesIO(shown))), again)
    assert np.array_equal(returned, again)


def test_two_renderers_keep_their_own_pictures(restore_context):
    # GL objects belong to the context current when they are made: each
    # renderer's objects are made while its context is current.
    first = tessor.Offscreen(32, 32)
    second = tessor.Offscreen(24, 8)
    try:
        first.context.make_current()
        sphere_view(first)
        second.context.make_current()
        second.scene.add_object(tspy.BuiltinObjects.point(V(0, 0, 0), V(1, 1, 1)))
        a, b, a_again = first.render(), second.render(), first.render()
    finally:
        first.close()
        second.close()
    assert a.shape == (32, 32, 4) and b.shape == (8, 24, 4)
    assert tuple(a[16, 16]) == (255, 153, 0, 255) and np.array_equal(a, a_again)
    assert not (b[..., :3] == (255, 153, 0)).all(axis=-1).any()


def test_closed_renderer_refuses_to_render_and_closes_twice(restore_context):
    renderer = tessor.Offscreen(8, 8)
    renderer.close()
    renderer.close()
    assert renderer.context.context is None
    for call in (renderer.render, renderer.depth, lambda: renderer.resize(4, 4)):
        with pytest.raises(RuntimeError, match="^this Offscreen is closed$"):
            call()


@pytest.mark.parametrize("args, error, message", [
    pytest.param((0, 10), ValueError, "width must be positive, not 0", id="no width"),
    pytest.param((10, -2), ValueError, "height must be positive, not -2", id="negative height"),
    pytest.param((10.0, 10), TypeError, "width must be an int, not float", id="float width"),
    pytest.param((10, "10"), TypeError, "height must be an int, not str", id="text height"),
    pytest.param((10, 10, -1), ValueError, "samples must be 0 or more, not -1", id="negative samples"),
    pytest.param((10, 10, None), TypeError, "samples must be an int, not NoneType", id="no samples"),
    pytest.param((10, 10, 1000), ValueError, "samples must be at most ", id="too many samples"),
    pytest.param((100000, 10), ValueError, "a picture of 100000x10 pixels is larger than this OpenGL allows",
                 id="too wide"),
])
def test_bad_arguments_are_refused(restore_context, args, error, message):
    with pytest.raises(error) as raised:
        tessor.Offscreen(*args)
    assert str(raised.value).startswith(message)


def test_a_refused_resize_keeps_the_picture(restore_context):
    with tessor.Offscreen(20, 10) as renderer:
        for bad in ((0, 5), (5, 100000), (2.5, 5)):
            with pytest.raises((ValueError, TypeError)):
                renderer.resize(*bad)
        assert renderer.render().shape == (10, 20, 4)


def test_a_renderer_left_open_at_exit_does_not_crash():
    result = run_program("offscreen_left_open")
    assert result.returncode == 0, result.stderr
    assert result.stdout.strip() == "(32, 32, 4)"
