"""Tessor's companion package: what a program needs around the `tspy` engine
(a headless OpenGL context, the picture as an array, windows, notebooks).

`tspy` is the engine itself; this package is pure Python and imports it only
where a helper needs it.
"""

from tessor.headless import EGLError, HeadlessContext

__all__ = ["EGLError", "HeadlessContext"]
