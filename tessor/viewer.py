"""`tessor.show(*items)`: a look at meshes, files and point arrays in one call.

Where the picture goes depends on where the program runs: in a Jupyter kernel
(with jupyter_rfb) `show` returns an `EngineView` the mouse orbits; with a
display (DISPLAY or WAYLAND_DISPLAY, and glfw) it opens a `Window` with the
mouse camera and returns once the window is closed; without either it renders
the picture into a PNG file (Pillow needed) and prints the file's name.
"""

import importlib.util
import os
import sys
import tempfile
from typing import Any, List, Optional, Sequence, Tuple

import numpy as np

# The colour of the points of an (N, 3) array.
POINTS_COLOR: Tuple[float, float, float] = (0.95, 0.6, 0.2)
# Their diameter in pixels.
POINT_SIZE = 5.0
# Where the camera looks from, towards the middle of what is shown, before it
# is framed: a little above and to the right of the front.
VIEW_FROM: Tuple[float, float, float] = (1.2, 1.2, 2.5)
# The picture's background: a dark grey, against which light and dark sides show.
BACKGROUND: Tuple[float, float, float] = (0.1, 0.1, 0.12)
# The camera's vertical opening in degrees.
FIELD_OF_VIEW = 40.0


def _kind(item: Any) -> str:
    """What an item is ("object", "file", "trimesh" or "points"), checked before
    anything is made; TypeError or ValueError name the item otherwise."""
    import tspy

    if isinstance(item, tspy.Object):
        return "object"
    if isinstance(item, (str, os.PathLike)):
        return "file"
    if type(item).__module__.split(".")[0] == "trimesh":
        return "trimesh"
    if isinstance(item, (np.ndarray, list, tuple)):
        try:
            points = np.asarray(item, dtype=np.float32)
        except (TypeError, ValueError):
            raise ValueError("show(): an array is shown as points and must hold numbers, in the shape (N, 3)") \
                from None
        if points.ndim != 2 or points.shape[1] != 3 or len(points) == 0:
            raise ValueError(f"show(): an array is shown as points and must have the shape (N, 3) with N > 0, "
                             f"not {points.shape}")
        return "points"
    raise TypeError(f"show(): an item is a tspy.Object, a mesh file's path, a trimesh object or an (N, 3) array "
                    f"of points, not {type(item).__name__}")


def _objects(items: Sequence[Any], kinds: Sequence[str]) -> List[Any]:
    """The tspy.Objects of `items`, made in the context current now."""
    import tspy

    from tessor.mesh import load_mesh
    from tessor.primitives import points as point_discs

    objects: List[Any] = []
    for item, kind in zip(items, kinds):
        if kind == "object":
            objects.append(item)
        elif kind == "points":
            objects.append(point_discs(np.ascontiguousarray(item, dtype=np.float32), size=POINT_SIZE,
                                       color=POINTS_COLOR))
        else:
            # Each mesh's program keeps its default lights, which follow the camera.
            objects.extend(load_mesh(item))
    return objects


class Shown:
    """What show draws: a frame of its own on `engine` with one scene holding
    the items' objects, and a camera framed around them for a picture of
    `size`."""

    def __init__(self, engine: Any, items: Sequence[Any], kinds: Sequence[str], size: Tuple[int, int]) -> None:
        import tspy

        from tessor.lens import frame

        self.objects = _objects(items, kinds)
        self.frame = tspy.Frame()
        self.frame.set_background_color(tspy.Vec3(*BACKGROUND))
        self.scene = tspy.Scene()
        self.frame.add_scene(self.scene)
        for obj in self.objects:
            self.scene.add_object(obj)
        self.camera = tspy.Camera(tspy.Vec3(*VIEW_FROM), tspy.Vec3(0, 0, 0), tspy.Vec3(0, 1, 0))
        self.camera.width(size[0])
        self.camera.height(size[1])
        # A lens of its own: frame keeps its opening and fits near and far.
        self.camera.set_perspective(FIELD_OF_VIEW, 0.1, 100.0)
        frame(self.camera, self.objects)
        self.scene.set_camera(self.camera)
        engine.add_frame(self.frame)


def _in_notebook() -> bool:
    ipython = sys.modules.get("IPython")
    shell = ipython.get_ipython() if ipython is not None else None
    return shell is not None and hasattr(shell, "kernel") and importlib.util.find_spec("jupyter_rfb") is not None


def _has_display() -> bool:
    return bool(os.environ.get("DISPLAY") or os.environ.get("WAYLAND_DISPLAY")) \
        and importlib.util.find_spec("glfw") is not None


def _size(size: Any) -> Tuple[int, int]:
    from tessor._checks import positive

    try:
        width, height = size
    except (TypeError, ValueError):
        raise TypeError(f"show(): size is (width, height) in pixels, not {size!r}") from None
    return positive("width", width), positive("height", height)


def show(*items: Any, size: Tuple[int, int] = (800, 600), title: str = "Tessor") -> Any:
    """Shows `items` (tspy.Objects, mesh files' paths or trimesh objects, read
    with `load_mesh` and lit by their programs' default lights, which follow
    the camera, and (N, 3) arrays, drawn as discs of POINT_SIZE pixels),
    framed, in a picture of `size` pixels.

    In a Jupyter kernel with jupyter_rfb it returns an `EngineView`; with a
    display and glfw it opens a `Window` titled `title` that the mouse orbits
    and returns None once it is closed; without either it renders into a PNG
    file (Pillow needed), prints its name and returns it. tspy.Objects must be
    made with a `HeadlessContext` (or an `Offscreen`) current: show's picture
    shares that context's objects, so they never go to a window.
    """
    if not items:
        raise ValueError("show(): nothing to show: give it tspy.Objects, mesh files, trimesh objects or "
                         "(N, 3) arrays")
    if not isinstance(title, str):
        raise TypeError(f"show(): title must be a str, not {type(title).__name__}")
    width, height = _size(size)
    kinds = [_kind(item) for item in items]
    shared = None
    if "object" in kinds:
        from tessor.headless import HeadlessContext

        shared = HeadlessContext.current()
        if shared is None:
            raise ValueError("show(): the tspy.Objects given must be made with a tessor.HeadlessContext (or an "
                             "Offscreen) current, whose objects show's picture can share; pass mesh files, "
                             "trimesh objects or arrays otherwise")

    if _in_notebook():
        from tessor.notebook import EngineView

        view = EngineView(lambda engine: Shown(engine, items, kinds, (width, height)), width, height,
                          share_with=shared)
        if shared is not None:
            shared.make_current()  # the caller's context stays current, as it was
        return view
    if shared is None and _has_display():
        from tessor.window import Window

        with Window(width, height, title) as window:
            shown = Shown(window.engine, items, kinds, (width, height))
            window.control(shown.camera)
            window.run()
            del shown
        return None
    return _to_png(items, kinds, (width, height), shared)


def _to_png(items: Sequence[Any], kinds: Sequence[str], size: Tuple[int, int], shared: Optional[Any]) -> str:
    from tessor.offscreen import Offscreen
    from tessor.readback import _pil_image, save_png

    try:
        _pil_image()
    except ImportError:
        raise RuntimeError("show(): there is no notebook and no display to show the picture in, and writing it "
                           "to a PNG file needs Pillow: pip install Pillow (or pip install 'tessor[image]'); "
                           "or set DISPLAY for a window (pip install 'tessor[window]')") from None
    try:
        with Offscreen(*size, share_with=shared) as renderer:
            shown = Shown(renderer.engine, items, kinds, size)
            pixels = renderer.render()
            del shown
    finally:
        if shared is not None:
            shared.make_current()
    # The file is made once there is a picture for it: a file that fails to load leaves none behind.
    descriptor, path = tempfile.mkstemp(prefix="tessor-show-", suffix=".png")
    os.close(descriptor)
    save_png(pixels, path)
    print(f"tessor.show: no notebook and no display: the picture is in {path}")
    return path
