"""What a rendering of the demo scene (tessor/demo_scene.py) must show,
whatever the camera: the background in the corner, and the sphere and the box
as shaded surfaces of their colours; and how a window's picture of it is held
against the same scene drawn headless."""

import numpy as np
from PIL import Image

from helpers import run_program
from tessor.demo_scene import BACKGROUND, BOX_COLOR, SPHERE_COLOR


def load_rgb(path):
    return np.asarray(Image.open(path).convert("RGB")).astype(int)


def headless_demo(width, height, path):
    """The demo scene rendered headless in a child process, as RGB ints."""
    result = run_program("headless_demo", width, height, path)
    assert result.returncode == 0, result.stderr
    return load_rgb(path)


def assert_like_headless(picture, directory, share=0.95):
    """The same scene drawn headless (saved in `directory`): the pictures agree
    on more than `share` of the pixels, all but where multisampling smooths an
    edge differently; and the picture is the scene, not a blank one that
    matches a blank one."""
    height, width = picture.shape[:2]
    reference = headless_demo(width, height, directory / "headless.png")
    matching = (np.abs(picture - reference) <= 2).all(axis=-1)
    assert matching.mean() > share
    colours, counts = np.unique(picture.reshape(-1, 3), axis=0, return_counts=True)
    assert (counts >= 50).sum() >= 4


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


def drafts_against_offscreen(views):
    """A view's picture during a drag ("draft") and after input went quiet
    ("still"), both seen from "camera" (position, look-at point, up), against
    the demo rendered by an Offscreen from there without and with
    multisampling. Make no GLX context current before: EGL will not make its
    own current over one."""
    import tessor
    from tessor.demo_scene import DemoScene

    references = []
    height, width = views["draft"].shape[:2]
    for samples in (0, 4):
        with tessor.Offscreen(width, height, samples=samples) as renderer:
            scene = DemoScene(renderer.engine, renderer.frame, renderer.scene)
            for name, value in zip(("pos", "look_at", "up"), views["camera"]):
                getattr(scene.camera, name)(value)
            references.append(renderer.render())
            del scene
    draft, still = views["draft"], views["still"]
    # A window's own framebuffer may round a few colours by a level or two
    # differently from a framebuffer object's.
    return {"draft's largest difference from the picture without multisampling":
            int(np.abs(draft.astype(int) - references[0]).max()),
            "still's largest difference from the full-quality picture": int(np.abs(still.astype(int) - references[1]).max()),
            "pixels the still picture smooths": int((draft != still).any(axis=2).sum())}
