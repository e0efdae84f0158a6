"""The engine inside a Qt user interface.

`EngineWidget` is a `QOpenGLWidget` that owns a `tspy.Engine`: it makes the
engine once Qt has made the widget's OpenGL 4.5 core context current, builds
the scene through the program's set-up function, draws the engine on every
paint and forwards resizes, and lets a `tspy.UserMouseCamera` follow the
mouse and the wheel. QOpenGLWidget paints into a framebuffer object of its
own, bound when `paintGL` runs; the engine clears and draws whatever
framebuffer is bound, so its frames land there and Qt composes them into the
window. Full-quality pictures are drawn into a multisampled framebuffer of
the widget's own and resolved into Qt's; while the mouse moves the camera the
widget draws drafts without multisampling straight into Qt's, and full
quality again once input has been quiet for `tessor.events.QUIET_SECONDS`.

PySide6 is an optional dependency: ``pip install PySide6-Essentials`` (the
``qt`` extra).
"""

import ctypes
import ctypes.util
import os
import sys
from typing import Callable, List, Optional, Sequence, Union

try:
    from PySide6.QtCore import Qt, QTimer
    from PySide6.QtGui import QKeyEvent, QMouseEvent, QSurfaceFormat, QWheelEvent
    from PySide6.QtOpenGLWidgets import QOpenGLWidget
    from PySide6.QtWidgets import QApplication, QWidget
except ImportError as error:  # pragma: no cover - depends on the environment
    raise ImportError("tessor.qt needs PySide6, an optional dependency of tessor: "
                      "pip install PySide6-Essentials (or pip install 'tessor[qt]')") from error

import tspy
from tessor._checks import whole_number
from tessor._framebuffer import Framebuffer, most_samples
from tessor._host import EngineHost
from tessor.events import CameraControl, KeyEvent, PointerEvent, ResizeEvent, WheelEvent

__all__ = ["EngineWidget", "QtError", "application", "surface_format"]

# One notch of a common mouse wheel, in the eighths of a degree Qt reports.
WHEEL_STEP = 120

SetupFunction = Callable[[tspy.Engine], Optional[tspy.Camera]]


class QtError(RuntimeError):
    """Qt cannot start here: no display, or no platform plugin that can run."""


_HEADLESS_HINT = ("set DISPLAY (a virtual one from Xvfb will do), or render without a display through "
                  "tessor.Offscreen")


def application(argv: Optional[Sequence[str]] = None) -> QApplication:
    """The running QApplication, or a new one made with `argv` (default
    sys.argv) once Qt is known to be able to start.

    Qt ends the whole process when its platform plugin cannot start (no
    display, a missing library); this raises `QtError` saying what is missing
    instead, before Qt is asked.
    """
    running = QApplication.instance()
    if running is not None:
        return running  # type: ignore[return-value]
    arguments = list(sys.argv if argv is None else argv)
    if not all(isinstance(argument, str) for argument in arguments):
        raise TypeError("argv must be a sequence of str")
    problem = _platform_problem(arguments)
    if problem is not None:
        raise QtError(problem)
    return QApplication(arguments)


def _platform_name(arguments: List[str]) -> str:
    """The platform plugin Qt will start: -platform NAME, else
    QT_QPA_PLATFORM (its first choice), else Qt's default on Linux."""
    if "-platform" in arguments[:-1]:
        name = arguments[arguments.index("-platform") + 1]
    else:
        name = os.environ.get("QT_QPA_PLATFORM", "")
    name = name.split(";")[0].split(":")[0].strip()
    if name:
        return name
    wayland = os.environ.get("WAYLAND_DISPLAY") and os.environ.get("XDG_SESSION_TYPE") == "wayland"
    return "wayland" if wayland else "xcb"


def _platform_problem(arguments: List[str]) -> Optional[str]:
    """What keeps Qt's platform plugin from starting, as a sentence, or None."""
    if not sys.platform.startswith("linux"):
        return None
    name = _platform_name(arguments)
    if name == "wayland" and not os.environ.get("WAYLAND_DISPLAY"):
        return f"Qt cannot start its wayland platform: WAYLAND_DISPLAY is not set. To run headless, {_HEADLESS_HINT}."
    if name != "xcb":
        return None
    display = os.environ.get("DISPLAY")
    if not display:
        return ("Qt cannot start its xcb platform: there is no display (DISPLAY is not set). To run headless, "
                f"{_HEADLESS_HINT}.")
    for library in ("xcb", "xcb-cursor", "xkbcommon-x11"):
        if ctypes.util.find_library(library) is None:
            return (f"Qt cannot start its xcb platform: the library lib{library} is missing (the Debian package "
                    f"lib{library}0 has it). To run headless, {_HEADLESS_HINT}.")
    if not _x_display_answers():
        return (f"Qt cannot start its xcb platform: the X display {display} does not answer. To run headless, "
                f"{_HEADLESS_HINT}.")
    return None


def _x_display_answers() -> bool:
    """Whether an X connection to DISPLAY can be made (through libxcb, as Qt makes it)."""
    try:
        xcb = ctypes.CDLL(ctypes.util.find_library("xcb") or "libxcb.so.1")
    except OSError:
        return False
    xcb.xcb_connect.restype = ctypes.c_void_p
    xcb.xcb_connect.argtypes = [ctypes.c_char_p, ctypes.c_void_p]
    xcb.xcb_connection_has_error.argtypes = [ctypes.c_void_p]
    xcb.xcb_disconnect.argtypes = [ctypes.c_void_p]
    connection = xcb.xcb_connect(None, None)
    try:
        return bool(connection) and xcb.xcb_connection_has_error(connection) == 0
    finally:
        if connection:
            xcb.xcb_disconnect(connection)


def surface_format(samples: int = 4) -> QSurfaceFormat:
    """An OpenGL 4.5 core profile format with a depth buffer and `samples`
    samples per pixel (0: no multisampling)."""
    samples = whole_number("samples", samples, 0)
    surface = QSurfaceFormat()
    surface.setRenderableType(QSurfaceFormat.RenderableType.OpenGL)
    surface.setVersion(4, 5)
    surface.setProfile(QSurfaceFormat.OpenGLContextProfile.CoreProfile)
    surface.setDepthBufferSize(24)
    surface.setSamples(samples)
    return surface


class EngineWidget(QOpenGLWidget):
    """A Qt widget that draws a `tspy.Engine`.

    `setup(engine)` builds the scene on the engine once the widget's context
    exists (on first show) and returns the camera the mouse moves, or None.
    Subclasses may override `setup_scene` instead, and `release_scene` to drop
    the GL objects they keep before the context goes. Call `update()` after
    changing the scene from elsewhere (a slider, a timer) to have it drawn.
    """

    def __init__(self, setup: Optional[SetupFunction] = None, parent: Optional[QWidget] = None, *,
                 samples: int = 4) -> None:
        if setup is not None and not callable(setup):
            raise TypeError(f"setup must be callable, not {type(setup).__name__}")
        if QApplication.instance() is None:  # Qt would end the process
            raise QtError("an EngineWidget needs a QApplication first: make it with tessor.qt.application()")
        samples = whole_number("samples", samples, 0)
        super().__init__(parent)
        # Full-quality pictures are drawn into a multisampled framebuffer of
        # the widget's own and resolved into the widget's single-sampled one;
        # drafts, while the camera moves, straight into the widget's.
        self.setFormat(surface_format(0))
        self._samples = samples
        self._framebuffer: Optional[Framebuffer] = None
        self._setup = setup
        # The engine's host: its life, the camera the mouse moves, resizing.
        self.host = EngineHost(self.makeCurrent, self._resize_framebuffer)

    # -- what a program uses

    @property
    def engine(self) -> tspy.Engine:
        """The engine; it exists from the widget's first show on."""
        if self.host.engine is None:
            raise RuntimeError("the widget has no engine before it is shown (Qt makes its context then)")
        return self.host.engine

    def control(self, camera: tspy.Camera) -> tspy.UserMouseCamera:
        """Lets the mouse move `camera` from now on; returns the controller."""
        return self.host.control(camera)

    @property
    def samples(self) -> int:
        """Samples per pixel of the full-quality picture (0: no multisampling)."""
        return self._samples

    @property
    def controller(self) -> Optional[tspy.UserMouseCamera]:
        """The mouse controller of the camera given to `control`, or None."""
        return self.host.controller

    @property
    def control_events(self) -> CameraControl:
        """The camera control the widget's input goes to."""
        return self.host.events

    def setup_scene(self, engine: tspy.Engine) -> Optional[tspy.Camera]:
        """Builds the scene (the widget's context is current); returns the
        camera the mouse moves, or None. Calls the constructor's `setup`."""
        return self._setup(engine) if self._setup is not None else None

    def release_scene(self) -> None:
        """Called with the context current just before it goes: drop the GL
        objects kept outside the engine here."""

    # -- QOpenGLWidget

    def initializeGL(self) -> None:
        self.context().aboutToBeDestroyed.connect(self._release)
        if self._samples > 0:
            self._framebuffer = Framebuffer(min(self._samples, most_samples()))
        engine = self.host.start(ResizeEvent(self.width(), self.height(), self.devicePixelRatioF()).pixels)
        camera = self.setup_scene(engine)
        if camera is not None:
            self.control(camera)

    def resizeGL(self, width: int, height: int) -> None:
        self.host.handle(ResizeEvent(width, height, self.devicePixelRatioF()))

    def _resize_framebuffer(self, width: int, height: int) -> None:
        if self._framebuffer is not None:
            self._framebuffer.allocate(width, height)

    def paintGL(self) -> None:
        """Draws a draft (no multisampling) while a drag or a wheel turn moves
        the camera, the full-quality picture once input has been quiet for
        `tessor.events.QUIET_SECONDS`."""
        if self.host.engine is None:
            return
        if self._framebuffer is None or self.host.draft:
            self.host.engine.redraw()
        else:
            self._framebuffer.bind()
            self.host.engine.redraw()
            self._framebuffer.resolve_into(self.defaultFramebufferObject())

    # -- input: Qt's events in the package's vocabulary

    def mousePressEvent(self, event: QMouseEvent) -> None:
        if not self._send(_pointer("down", event)):
            super().mousePressEvent(event)

    def mouseReleaseEvent(self, event: QMouseEvent) -> None:
        if not self._send(_pointer("up", event)):
            super().mouseReleaseEvent(event)

    def mouseMoveEvent(self, event: QMouseEvent) -> None:
        if not self._send(_pointer("move", event)):
            super().mouseMoveEvent(event)

    def wheelEvent(self, event: QWheelEvent) -> None:
        if self.controller is None:
            return super().wheelEvent(event)
        self._send(WheelEvent(event.angleDelta().y() / WHEEL_STEP))
        event.accept()

    def keyPressEvent(self, event: QKeyEvent) -> None:
        self._send(KeyEvent("down", _key_name(event)))
        super().keyPressEvent(event)

    def keyReleaseEvent(self, event: QKeyEvent) -> None:
        self._send(KeyEvent("up", _key_name(event)))
        super().keyReleaseEvent(event)

    def _send(self, event: Union[PointerEvent, WheelEvent, KeyEvent]) -> bool:
        """Hands the event to the camera control; False when no camera takes
        it (Qt then passes it on to the parent)."""
        if self.controller is None or (isinstance(event, PointerEvent) and event.kind != "move"
                                       and event.button not in ("left", "right")):
            return False
        if self.host.handle(event):
            self.update()
            remaining = self.host.interaction.remaining()
            if remaining > 0.0:  # the full-quality picture once input is quiet
                QTimer.singleShot(int(remaining * 1000) + 10, self.update)
        return True

    def _release(self) -> None:
        self.host.release(self._release_objects, self.doneCurrent)

    def _release_objects(self) -> None:
        try:
            self.release_scene()
        finally:
            if self._framebuffer is not None:
                self._framebuffer.delete()


_BUTTONS = {Qt.MouseButton.LeftButton: "left", Qt.MouseButton.RightButton: "right",
            Qt.MouseButton.MiddleButton: "middle"}

_KEYS = {Qt.Key.Key_Escape: "Escape", Qt.Key.Key_Return: "Enter", Qt.Key.Key_Enter: "Enter", Qt.Key.Key_Tab: "Tab",
         Qt.Key.Key_Backspace: "Backspace", Qt.Key.Key_Left: "ArrowLeft", Qt.Key.Key_Right: "ArrowRight",
         Qt.Key.Key_Up: "ArrowUp", Qt.Key.Key_Down: "ArrowDown", Qt.Key.Key_Shift: "Shift",
         Qt.Key.Key_Control: "Control", Qt.Key.Key_Alt: "Alt", Qt.Key.Key_Meta: "Meta"}


def _pointer(kind: str, event: QMouseEvent) -> PointerEvent:
    position = event.position()
    return PointerEvent(kind, position.x(), position.y(), None if kind == "move" else _BUTTONS.get(event.button()))


def _key_name(event: QKeyEvent) -> str:
    """The browser's name of the key: named keys by name, others as the
    character they type."""
    try:
        key = Qt.Key(event.key())
    except ValueError:
        key = None
    if key in _KEYS:
        return _KEYS[key]
    return event.text() or "Unidentified"
