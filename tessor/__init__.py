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

__all__ = ["BatchError", "DirectionalLight", "EGLError", "HeadlessContext", "MeshError", "Offscreen", "PointLight",
           "RenderError", "View", "colormap", "fold_uniforms", "folded_uniforms", "frame", "framebuffer_size",
           "lines", "lit_program", "load_mesh", "pbr_program", "points", "read_depth", "read_pixels", "render_views",
           "save_png", "set_lights", "set_scalars", "set_uniforms", "show", "text", "Texture", "unlit_program"]


if TYPE_CHECKING:  # what the names below load, for type checkers
    from tessor.lens import frame
    from tessor.materials.colormaps import colormap
    from tessor.materials.lights import DirectionalLight, PointLight, set_lights
    from tessor.materials.lit import lit_program
    from tessor.materials.pbr import pbr_program
    from tessor.materials.program import set_uniforms
    from tessor.materials.scalars import set_scalars
    from tessor.materials.unlit import unlit_program
    from tessor._native import Texture, fold_uniforms, folded_uniforms
    from tessor.mesh import MeshError, load_mesh
    from tessor.primitives import lines, points, text
    from tessor.viewer import show

# These import tspy or the compiled tessor._native (and the mesh helpers
# trimesh, when called), so they load on
# first use: `import tessor` alone must work where the engine cannot load.
_LAZY = {"frame": "tessor.lens", "lit_program": "tessor.materials.lit", "pbr_program": "tessor.materials.pbr",
         "set_lights": "tessor.materials.lights", "DirectionalLight": "tessor.materials.lights",
         "PointLight": "tessor.materials.lights", "set_uniforms": "tessor.materials.program",
         "unlit_program": "tessor.materials.unlit", "colormap": "tessor.materials.colormaps",
         "set_scalars": "tessor.materials.scalars", "load_mesh": "tessor.mesh", "MeshError": "tessor.mesh",
         "Texture": "tessor._native", "fold_uniforms": "tessor._native", "folded_uniforms": "tessor._native",
         "lines": "tessor.primitives", "points": "tessor.primitives",
         "text": "tessor.primitives", "show": "tessor.viewer"}


def __getattr__(name: str) -> Any:
    if name in _LAZY:
        import importlib

        return getattr(importlib.import_module(_LAZY[name]), name)
    raise AttributeError(f"module 'tessor' has no attribute {name!r}")
