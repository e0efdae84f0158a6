"""The engine inside a Qt user interface.

`EngineWidget` is a `QOpenGLWidget` that owns a `tspy.Engine`: it makes the
engine once Qt has made the widget's OpenGL 4.5 core context current, builds
the scene through the program's set-up function, draws the engine on every
paint and forwards resizes, and lets a `tspy.UserMouseCamera` follow the
mouse and the wheel. QOpenGLWidget paints into a framebuffer object of its
own, bound when `paintGL` runs; the engine clears and draws whatever
framebuffer is bound, so its frames land there and Qt composes them into the
window.

PySide6 is an optional dependency: ``pip install PySide6-Essentials`` (the
``qt`` extra).
"""

import gc
from typing import Callable, Optional

try:
    from PySide6.QtCore import Qt
    from PySide6.QtGui import QMouseEvent, QSurfaceFormat, QWheelEvent
    from PySide6.QtOpenGLWidgets import QOpenGLWidget
    from PySide6.QtWidgets import QWidget
except ImportError as error:  # pragma: no cover - depends on the environment
    raise ImportError("tessor.qt needs PySide6, an optional dependency of tessor: "
                      "pip install PySide6-Essentials (or pip install 'tspy[qt]')") from error

import tspy

__all__ = ["EngineWidget", "surface_format"]

# One notch of a common mouse wheel, in the eighths of a degree Qt reports.
WHEEL_STEP = 120

SetupFunction = Callable[[tspy.Engine], Optional[tspy.Camera]]


def surface_format(samples: int = 4) -> QSurfaceFormat:
    """An OpenGL 4.5 core profile format with a depth buffer and `samples`
    samples per pixel (0: no multisampling)."""
    if isinstance(samples, bool) or not isinstance(samples, int):
        raise TypeError(f"samples must be an int, not {type(samples).__name__}")
    if samples < 0:
        raise ValueError(f"samples must be at least 0, not {samples}")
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
        super().__init__(parent)
        self.setFormat(surface_format(samples))
        self._setup = setup
        self._engine: Optional[tspy.Engine] = None
        self.controller: Optional[tspy.UserMouseCamera] = None
        self._wheel_rest = 0

    # -- what a program uses

    @property
    def engine(self) -> tspy.Engine:
        """The engine; it exists from the widget's first show on."""
        if self._engine is None:
            raise RuntimeError("the widget has no engine before it is shown (Qt makes its context then)")
        return self._engine

    def control(self, camera: tspy.Camera) -> tspy.UserMouseCamera:
        """Lets the mouse move `camera` from now on; returns the controller."""
        if not isinstance(camera, tspy.Camera):
            raise TypeError(f"control() takes a tspy.Camera, not {type(camera).__name__}")
        self.controller = tspy.UserMouseCamera(camera)
        return self.controller

    def setup_scene(self, engine: tspy.Engine) -> Optional[tspy.Camera]:
        """Builds the scene (the widget's context is current); returns the
        camera the mouse moves, or None. Calls the constructor's `setup`."""
        return self._setup(engine) if self._setup is not None else None

    def release_scene(self) -> None:
        """Called with the context current just before it goes: drop the GL
        objects kept outside the engine here."""

    # -- QOpenGLWidget

    def initializeGL(self) -> None:
        # The engine loads the GL entry points of the context current now.
        self._engine = tspy.Engine()
        context = self.context()
        context.aboutToBeDestroyed.connect(self._release)
        camera = self.setup_scene(self._engine)
        if camera is not None:
            self.control(camera)

    def resizeGL(self, width: int, height: int) -> None:
        if self._engine is not None:
            ratio = self.devicePixelRatioF()
            self._engine.resize(max(1, round(width * ratio)), max(1, round(height * ratio)))

    def paintGL(self) -> None:
        if self._engine is not None:
            self._engine.redraw()

    # -- input

    def mousePressEvent(self, event: QMouseEvent) -> None:
        self._press(event, True)

    def mouseReleaseEvent(self, event: QMouseEvent) -> None:
        self._press(event, False)

    def mouseMoveEvent(self, event: QMouseEvent) -> None:
        if self.controller is None:
            return super().mouseMoveEvent(event)
        position = event.position()
        self.controller.process_cursore_movement(round(position.x()), round(position.y()))
        self.update()

    def wheelEvent(self, event: QWheelEvent) -> None:
        if self.controller is None:
            return super().wheelEvent(event)
        # Touchpads and fine wheels report parts of a notch: keep the rest.
        self._wheel_rest += event.angleDelta().y()
        steps = int(self._wheel_rest / WHEEL_STEP)
        if steps:
            self._wheel_rest -= steps * WHEEL_STEP
            self.controller.process_wheel(steps)
            self.update()
        event.accept()

    def _press(self, event: QMouseEvent, pressed: bool) -> None:
        button = event.button()
        if self.controller is None or button not in (Qt.MouseButton.LeftButton, Qt.MouseButton.RightButton):
            if pressed:
                super().mousePressEvent(event)
            else:
                super().mouseReleaseEvent(event)
            return
        position = event.position()
        self.controller.process_mouse_press(round(position.x()), round(position.y()),
                                            button == Qt.MouseButton.LeftButton, pressed)
        self.update()

    def _release(self) -> None:
        # The engine's GL objects must go while their context is still current.
        self.makeCurrent()
        try:
            self.release_scene()
        finally:
            self.controller = None
            self._engine = None
            gc.collect()  # scenes whose callbacks refer back to them go now too
            self.doneCurrent()
