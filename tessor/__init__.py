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
from typing import TYPE_CHECKING, Any

from tessor.batch import BatchError, RenderError, View, render_views
from tessor.headless import EGLError, HeadlessContext
from tessor.offscreen import Offscreen
from tessor.readback import framebuffer_size, read_depth, read_pixels, save_png

# The compiled module tessor._native sits in this directory once installed; a
# build tree writes it to bindings/tessor/ beside tspy, and that directory joins
# the package here when it is on sys.path (as it is wherever tspy is imported
# from the build tree).
__path__ = extend_path(__path__, __name__)

__all__ = ["BatchError", "EGLError", "HeadlessContext", "MeshError", "Offscreen", "RenderError", "View", "frame",
           "framebuffer_size", "lit_program", "load_mesh", "read_depth", "read_pixels", "render_views", "save_png", "set_lights",
           "set_uniforms", "show", "Texture"]


if TYPE_CHECKING:  # what the names below load, for type checkers
    from tessor.lens import frame
    from tessor.lit import lit_program, set_lights, set_uniforms
    from tessor._native import Texture
    from tessor.mesh import MeshError, load_mesh
    from tessor.viewer import show

# These import tspy or the compiled tessor._native (and the mesh helpers
# trimesh, when called), so they load on
# first use: `import tessor` alone must work where the engine cannot load.
_LAZY = {"frame": "tessor.lens", "lit_program": "tessor.lit", "set_lights": "tessor.lit",
         "set_uniforms": "tessor.lit", "load_mesh": "tessor.mesh", "MeshError": "tessor.mesh",
         "Texture": "tessor._native", "show": "tessor.viewer"}


def __getattr__(name: str) -> Any:
    if name in _LAZY:
        import importlib

        return getattr(importlib.import_module(_LAZY[name]), name)
    raise AttributeError(f"module 'tessor' has no attribute {name!r}")
