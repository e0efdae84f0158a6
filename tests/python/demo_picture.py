"""What a rendering of the demo scene (tessor/demo_scene.py) must show."""

import os
import sys

import numpy as np
from PIL import Image

from conftest import ROOT

sys.path.insert(0, os.path.join(ROOT, "examples"))
from tessor.demo_scene import BACKGROUND, BOX_COLOR, SPHERE_COLOR  # noqa: E402


def load_rgb(path):
    return np.asarray(Image.open(path).convert("RGB")).astype(int)


def assert_shows_demo_scene(pixels, width, height):
    """The background in the corner, and the sphere and the box in their flat colours."""
    assert pixels.shape == (height, width, 3)
    assert (np.abs(pixels[0, 0] - np.round(np.array(BACKGROUND) * 255)) <= 1).all()
    for color in (SPHERE_COLOR, BOX_COLOR):
        assert (np.abs(pixels - np.round(np.array(color) * 255)) <= 1).all(axis=-1).sum() > 100
