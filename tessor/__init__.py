"""Tessor's companion package: what a program needs around the `tspy` engine
(a headless OpenGL context, the picture as an array, batch renders on worker
processes, windows, Qt, notebooks, video files). The window
(`tessor.window`), the Qt widget (`tessor.qt`) and the notebook view
(`tessor.notebook`) are modules of their own, imported by name, since their
toolkits are optional dependencies; `tessor.events` is the input vocabulary
the three share.

`tspy` is the engine itself; this package is pure Python and imports it only
where a helper needs it.
"""

from pkgutil import extend_path

from tessor.batch import BatchError, RenderError, View, render_views
from tessor.headless import EGLError, HeadlessContext
from tessor.offscreen import Offscreen
from tessor.readback import framebuffer_size, read_depth, read_pixels, save_png

# The compiled module tessor._native sits in this directory once installed; a
# build tree writes it to bindings/tessor/ beside tspy, and that directory joins
# the package here when it is on sys.path (as it is wherever tspy is imported
# from the build tree).
__path__ = extend_path(__path__, __name__)

__all__ = ["BatchError", "EGLError", "HeadlessContext", "Offscreen", "RenderError", "View", "framebuffer_size",
           "read_depth", "read_pixels", "render_views", "save_png"]
