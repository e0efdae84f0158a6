"""Tessor's companion package: what a program needs around the `tspy` engine
(a headless OpenGL context, the picture as an array, windows, notebooks).

`tspy` is the engine itself; this package is pure Python and imports it only
where a helper needs it.
"""

from tessor.headless import EGLError, HeadlessContext
from tessor.readback import framebuffer_size, read_depth, read_pixels, save_png

__all__ = ["EGLError", "HeadlessContext", "framebuffer_size", "read_depth", "read_pixels", "save_png"]
