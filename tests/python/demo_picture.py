"""What a rendering of the demo scene (tessor/demo_scene.py) must show,
whatever the camera: the background in the corner, and the sphere and the box
as shaded surfaces of their colours."""

import numpy as np
from PIL import Image

from tessor.demo_scene import BACKGROUND, BOX_COLOR, SPHERE_COLOR


def load_rgb(path):
    return np.asarray(Image.open(path).convert("RGB")).astype(int)


def shades_of(pixels, color, tolerance=6):
    """Where the picture holds `color` lit by some amount (darker or brighter
    by one factor on all channels), as a mask."""
    base = np.array(color, dtype=np.float64) * 255
    pixels = pixels.astype(np.float64)
    factor = (pixels @ base) / (base @ base)
    residual = np.abs(pixels - factor[..., None] * base).max(axis=-1)
    return (residual <= tolerance) & (factor > 0.2)


def assert_shows_demo_scene(pixels, width, height):
    assert pixels.shape == (height, width, 3)
    assert (np.abs(pixels[0, 0] - np.round(np.array(BACKGROUND) * 255)) <= 1).all()
    for color in (SPHERE_COLOR, BOX_COLOR):
        shaded = shades_of(pixels, color)
        assert shaded.sum() > 100
        # Lit, not flat: the shape's pixels span a range of brightness.
        levels = pixels[shaded].sum(axis=-1)
        assert levels.max() - levels.min() > 60
