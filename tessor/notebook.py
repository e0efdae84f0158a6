"""The engine in a Jupyter notebook, as a view the mouse can orbit.

`EngineView` is a jupyter_rfb remote frame buffer widget: the kernel renders
the pictures headless (a `tessor.Offscreen` of its own) and the browser shows
them, sending back pointer, wheel, key and resize events. Those go through
the package's event vocabulary (`tessor.events`) to the same camera control
as in the glfw window and the Qt widget: drag with the left button to orbit,
with the right button to pan; the wheel moves closer or farther. While the
camera moves the view sends drafts (no multisampling), and the full-quality
picture once input has been quiet for `tessor.events.QUIET_SECONDS`.

jupyter_rfb is an optional dependency: ``pip install jupyter_rfb`` (the
``notebook`` extra).
"""

import asyncio
import weakref
from typing import Any, Callable, Dict, Optional

try:
    from jupyter_rfb import RemoteFrameBuffer
except ImportError as error:  # pragma: no cover - depends on the environment
    raise ImportError("tessor.notebook needs jupyter_rfb, an optional dependency of tessor: "
                      "pip install jupyter_rfb (or pip install 'tessor[notebook]')") from error

import numpy as np
import numpy.typing as npt

import tspy
from tessor._checks import positive, samples as check_samples
from tessor.events import CameraControl, Event, KeyEvent, PointerEvent, ResizeEvent, WheelEvent
from tessor.headless import HeadlessContext
from tessor.offscreen import Offscreen

__all__ = ["EngineView", "WHEEL_STEP", "translate"]

# Logical pixels of a browser wheel event per notch of a common mouse wheel
# (what Chromium-based browsers report for one notch).
WHEEL_STEP = 100.0

# jupyter_rfb numbers the buttons 1 (left), 2 (right), 3 (middle).
_BUTTONS = {1: "left", 2: "right", 3: "middle"}


def translate(event: Dict[str, Any]) -> Optional[Event]:
    """One jupyter_rfb event (a dict) in the package's vocabulary, or None for
    the kinds the camera has no use for (enter, leave, double click, ...)."""
    kind = event.get("type", event.get("event_type"))
    if kind in ("pointer_down", "pointer_up", "pointer_move"):
        moving = kind == "pointer_move"
        return PointerEvent(kind[len("pointer_"):], float(event["x"]), float(event["y"]),
                            None if moving else _BUTTONS.get(event.get("button", 0)))
    if kind == "wheel":
        # The browser's dy grows as the wheel turns towards the user.
        return WheelEvent(-float(event.get("dy", 0.0)) / WHEEL_STEP)
    if kind == "resize":
        ratio = event.get("ratio", event.get("pixel_ratio", 1.0))
        return ResizeEvent(float(event["width"]), float(event["height"]), float(ratio))
    if kind in ("key_down", "key_up"):
        return KeyEvent(kind[len("key_"):], str(event.get("key", "Unidentified")))
    return None


_views: "weakref.WeakSet[EngineView]" = weakref.WeakSet()
_hooked_shells: "weakref.WeakSet[Any]" = weakref.WeakSet()


def _redraw_views(*_: Any) -> None:
    for view in list(_views):
        view._after_cell = True
        view.request_draw()


def _follow_cells() -> None:
    """In IPython, every view draws again after each cell, so a cell that
    changes the scene is seen without asking."""
    try:
        from IPython.core.getipython import get_ipython
    except ImportError:  # pragma: no cover - jupyter_rfb needs IPython
        return
    # Typed in some IPython releases, not in others: called as Any either way.
    find_shell: Any = get_ipython
    shell = find_shell()
    if shell is not None and shell not in _hooked_shells:
        shell.events.register("post_run_cell", _redraw_views)
        _hooked_shells.add(shell)


class EngineView(RemoteFrameBuffer):  # type: ignore[misc]
    """A notebook widget that shows a `tspy.Engine` and lets the mouse move
    its camera.

    It owns a headless renderer (`renderer`, a `tessor.Offscreen` of
    `width` × `height` pixels with `samples` samples per pixel) whose
    `engine`, `frame`, `scene` and `camera` it exposes. `setup(engine)` runs
    once to build the scene, as for `tessor.qt.EngineWidget`; it returns the
    camera the mouse moves (or an object with such a `camera`), or None for
    the renderer's own scene camera. What it returns is kept as `content`.

    The view draws only when something changed: an event that moved the
    camera, a resize, or `request_draw()`; at the end of each notebook cell
    it renders and sends the picture if it differs from the last one sent.
    Call `close()` to let go of the renderer. With `share_with` (a
    HeadlessContext) the renderer's context shares GL objects with that one.
    """

    def __init__(self, setup: Optional[Callable[[tspy.Engine], Any]] = None, width: int = 640,
                 height: int = 480, *, samples: int = 4, share_with: Optional[HeadlessContext] = None,
                 **traits: Any) -> None:
        if setup is not None and not callable(setup):
            raise TypeError(f"setup must be callable, not {type(setup).__name__}")
        width, height = positive("width", width), positive("height", height)
        samples = check_samples(samples)
        traits.setdefault("css_width", f"{width}px")
        traits.setdefault("css_height", f"{height}px")
        self.renderer = Offscreen(width, height, samples=samples, share_with=share_with)
        self._after_cell = False
        self._last_frame: "Optional[npt.NDArray[np.uint8]]" = None
        self._settle_handle: Optional[asyncio.TimerHandle] = None
        try:
            if setup is not None:
                self.renderer.host.kept["content"] = setup(self.renderer.engine)
            self.control_events.control(_camera_of(self.content, self.renderer.scene))
            super().__init__(**traits)
            self._widget_made = True
        except BaseException:
            self._release()
            raise
        _views.add(self)
        _follow_cells()

    # -- what a program uses

    @property
    def content(self) -> Any:
        """What `setup` returned (None without one)."""
        return self.renderer.host.kept.get("content")

    @property
    def control_events(self) -> CameraControl:
        """The camera control the browser's events go to."""
        return self.renderer.host.events

    @property
    def engine(self) -> tspy.Engine:
        return self.renderer.engine

    @property
    def frame(self) -> tspy.Frame:
        return self.renderer.frame

    @property
    def scene(self) -> tspy.Scene:
        return self.renderer.scene

    @property
    def camera(self) -> tspy.Camera:
        """The camera the mouse moves."""
        camera = self.control_events.camera
        assert camera is not None
        return camera

    @property
    def controller(self) -> Optional[tspy.UserMouseCamera]:
        return self.control_events.controller

    def control(self, camera: tspy.Camera) -> tspy.UserMouseCamera:
        """Lets the mouse move `camera` from now on; returns the controller."""
        controller = self.control_events.control(camera)
        self.request_draw()
        return controller

    @property
    def size(self) -> "tuple[int, int]":
        """The picture's size in pixels (width, height)."""
        return self.renderer.width, self.renderer.height

    # -- jupyter_rfb

    def get_frame(self) -> "Optional[npt.NDArray[np.uint8]]":
        """Renders the picture: (height, width, 4) uint8 RGBA, top row first.
        While a drag or a wheel turn moves the camera it is a draft (no
        multisampling); `tessor.events.QUIET_SECONDS` after the last move
        the view draws the full-quality picture. After a cell, a picture the
        same as the last one is not sent again (None)."""
        picture = self.renderer.render(draft=self.renderer.host.draft)
        after_cell, self._after_cell = self._after_cell, False
        if after_cell and self._last_frame is not None and np.array_equal(picture, self._last_frame):
            return None
        self._last_frame = picture
        return picture

    def handle_event(self, event: Dict[str, Any]) -> None:
        """Takes one event from the browser and draws again if it changed the picture."""
        translated = translate(event)
        if translated is not None and self.renderer.context.context and self.renderer.host.handle(translated):
            self.request_draw()
            self._settle_later()

    def _settle_later(self) -> None:
        """Asks for the full-quality picture once input has been quiet (with
        the kernel's event loop running, as in a notebook)."""
        remaining = self.renderer.host.interaction.remaining()
        if remaining <= 0.0:
            return
        try:
            loop = asyncio.get_running_loop()
        except RuntimeError:
            return
        if self._settle_handle is not None:
            self._settle_handle.cancel()
        self._settle_handle = loop.call_later(remaining + 0.01, self._settle)

    def _settle(self) -> None:
        self._settle_handle = None
        if "renderer" not in self.__dict__ or not self.renderer.context.context:
            return
        if self.renderer.host.draft:
            self._settle_later()
        else:
            self.request_draw()

    def close(self, *args: Any, **kwargs: Any) -> None:
        """Closes the widget and releases the renderer; safe to call twice."""
        if self.__dict__.get("_widget_made"):  # a view whose making failed has no widget to close
            super().close(*args, **kwargs)
        self._release()

    def _release(self) -> None:
        _views.discard(self)
        handle = self.__dict__.get("_settle_handle")
        if handle is not None:
            handle.cancel()
        if "renderer" in self.__dict__:
            self.renderer.close()  # the set-up function's result goes with the engine


def _camera_of(content: Any, scene: tspy.Scene) -> tspy.Camera:
    if content is None:
        return scene.get_camera()
    if isinstance(content, tspy.Camera):
        return content
    camera = getattr(content, "camera", None)
    if isinstance(camera, tspy.Camera):
        return camera
    raise TypeError("setup() must return a tspy.Camera, an object with a tspy.Camera as its 'camera' attribute, "
                    f"or None, not {type(content).__name__}")
