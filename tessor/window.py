"""A window of its own for the engine, made by glfw.

`Window` opens a window with a current OpenGL 4.5 core context, makes a
`tspy.Engine` for it, forwards resizes to `Engine.resize`, and lets a `tspy.UserMouseCamera` follow the mouse: drag with
the left button to orbit around the point the camera looks at, with the right
button to pan; the wheel moves closer or farther. Full-quality frames are
multisampled; while the mouse moves the camera the window draws drafts
without multisampling, and full quality again once input has been quiet for
`tessor.events.QUIET_SECONDS`. `Window.run` draws a frame
per loop, calling the program's per-frame function first, until the window is
closed or a frame count is reached, and can keep the last frame as a PNG.

glfw is an optional dependency: ``pip install glfw`` (the ``window`` extra).
"""

import contextlib
import os
from types import TracebackType
from typing import Any, Callable, Iterator, Optional, Tuple, Type

try:
    import glfw
except ImportError as error:  # pragma: no cover - depends on the environment
    raise ImportError("tessor.window needs glfw, an optional dependency of tessor: "
                      "pip install glfw (or pip install 'tessor[window]')") from error

import numpy as np
import numpy.typing as npt

import tspy
from tessor import _gl
from tessor._checks import whole_number
from tessor._framebuffer import Framebuffer, most_samples
from tessor._gl import GL_FRAMEBUFFER
from tessor._host import EngineHost
from tessor.events import CameraControl, KeyEvent, PointerEvent, ResizeEvent, WheelEvent

__all__ = ["Window", "WindowError"]


class WindowError(RuntimeError):
    """No window (or no OpenGL 4.5 core context for it) could be made."""


@contextlib.contextmanager
def _glfw_errors_raised() -> Iterator[None]:
    """glfw's own text of what went wrong, as an exception rather than a warning."""
    reporting = glfw.ERROR_REPORTING
    glfw.ERROR_REPORTING = "raise"
    try:
        yield
    finally:
        glfw.ERROR_REPORTING = reporting


class Window:
    """A glfw window with a current OpenGL 4.5 core context and an `Engine`
    drawing into it.

    Build the scene on `window.engine`, hand its camera to `control` for the
    mouse, then call `run`. Close the window with `close` (or use it as a
    context manager); the engine and the mouse controller go with it.
    """

    _open_windows = 0

    def __init__(self, width: int = 800, height: int = 600, title: str = "Tessor", *, samples: int = 4,
                 visible: bool = True, vsync: bool = True) -> None:
        width = whole_number("width", width, 1)
        height = whole_number("height", height, 1)
        samples = whole_number("samples", samples, 0)
        if not isinstance(title, str):
            raise TypeError(f"title must be a str, not {type(title).__name__}")
        self.handle: Any = None
        # The engine's host: its life, the camera the mouse moves, resizing.
        self.host = EngineHost(lambda: glfw.make_context_current(self.handle), self._resize_framebuffer)
        # Full-quality pictures are drawn into a multisampled framebuffer of
        # the window's own and resolved into the window's single-sampled one;
        # drafts, while the camera moves, straight into the window's.
        self._samples = samples
        self._framebuffer: Optional[Framebuffer] = None
        try:
            with _glfw_errors_raised():
                glfw.init()
        except glfw.GLFWError as error:
            hint = "" if os.environ.get("DISPLAY") or os.environ.get("WAYLAND_DISPLAY") else \
                " There is no display: set DISPLAY (a virtual one from Xvfb will do), or render without a " \
                "window through tessor.HeadlessContext."
            raise WindowError(f"glfw could not be initialised: {_glfw_text(error)}.{hint}") from None
        Window._open_windows += 1
        try:
            glfw.default_window_hints()
            glfw.window_hint(glfw.CONTEXT_VERSION_MAJOR, 4)
            glfw.window_hint(glfw.CONTEXT_VERSION_MINOR, 5)
            glfw.window_hint(glfw.OPENGL_PROFILE, glfw.OPENGL_CORE_PROFILE)
            glfw.window_hint(glfw.OPENGL_FORWARD_COMPAT, True)
            glfw.window_hint(glfw.DEPTH_BITS, 24)
            glfw.window_hint(glfw.SAMPLES, 0)
            glfw.window_hint(glfw.VISIBLE, bool(visible))
            try:
                with _glfw_errors_raised():
                    self.handle = glfw.create_window(width, height, title, None, None)
            except glfw.GLFWError as error:
                raise WindowError("no window with an OpenGL 4.5 core context could be made: "
                                  f"{_glfw_text(error)}") from None
            glfw.make_context_current(self.handle)
            glfw.swap_interval(1 if vsync else 0)
            if samples > 0:
                most = most_samples()
                if samples > most:
                    raise ValueError(f"samples must be at most {most} here, not {samples}")
                self._framebuffer = Framebuffer(samples)
            self.host.start(self.size)
            # Cameras keep their own image size until the next resize, and the
            # scene is built after this: the first frame resizes once more.
            self._resize_pending = True
        except BaseException:
            self._release()
            raise

        # glfw reports no position with a button event: the press happens
        # where the cursor was last reported.
        self._cursor: Tuple[float, float] = glfw.get_cursor_pos(self.handle)
        glfw.set_framebuffer_size_callback(self.handle, self._on_framebuffer_size)
        glfw.set_mouse_button_callback(self.handle, self._on_mouse_button)
        glfw.set_cursor_pos_callback(self.handle, self._on_cursor_pos)
        glfw.set_scroll_callback(self.handle, self._on_scroll)
        glfw.set_key_callback(self.handle, self._on_key)

    # -- what a program uses

    def control(self, camera: tspy.Camera) -> tspy.UserMouseCamera:
        """Lets the mouse move `camera` from now on (replacing any camera it
        moved before); returns the controller."""
        if not isinstance(camera, tspy.Camera):
            raise TypeError(f"control() takes a tspy.Camera, not {type(camera).__name__}")
        self._require_open()
        return self.host.control(camera)

    @property
    def controller(self) -> Optional[tspy.UserMouseCamera]:
        """The mouse controller of the camera given to `control`, or None."""
        return self.host.controller

    @property
    def control_events(self) -> CameraControl:
        """The camera control the window's input goes to."""
        return self.host.events

    @property
    def engine(self) -> tspy.Engine:
        """The engine drawing into this window."""
        self._require_open()
        assert self.host.engine is not None
        return self.host.engine

    @property
    def size(self) -> Tuple[int, int]:
        """The framebuffer's size in pixels (width, height)."""
        self._require_open()
        width, height = glfw.get_framebuffer_size(self.handle)
        return int(width), int(height)

    @property
    def samples(self) -> int:
        """Samples per pixel of the full-quality picture (0: no multisampling)."""
        return self._samples

    @property
    def is_open(self) -> bool:
        return self.handle is not None

    def make_current(self) -> None:
        self._require_open()
        glfw.make_context_current(self.handle)

    def draw(self) -> None:
        """Draws one frame into the back buffer (no swap): a draft (no
        multisampling) while a drag or a wheel turn moves the camera, the
        full-quality picture once input has been quiet for
        `tessor.events.QUIET_SECONDS`."""
        self._require_open()
        glfw.make_context_current(self.handle)
        if self._resize_pending:
            self._resize_pending = False
            self.engine.resize(*self.size)
        if self._framebuffer is None or self.host.draft:
            _gl.current().glBindFramebuffer(GL_FRAMEBUFFER, 0)
            self.engine.redraw()
        else:
            self._framebuffer.bind()
            self.engine.redraw()
            self._framebuffer.resolve_into(0)

    def read_pixels(self) -> "npt.NDArray[np.uint8]":
        """The back buffer as drawn by the last `draw`: (height, width, 4)
        uint8 RGBA, top row first."""
        from tessor.readback import read_pixels

        self.make_current()
        return read_pixels()

    def run(self, on_frame: Optional[Callable[[int], object]] = None, *, frames: Optional[int] = None,
            screenshot: "Optional[str | os.PathLike[str]]" = None) -> int:
        """Draws frames until the window is closed (or Escape pressed), or
        until `frames` frames were drawn; returns how many were drawn.

        `on_frame(n)` runs before frame n (counting from 0) is drawn, after
        the window's events were handled: move things, change uniforms. If
        it returns False the loop ends without drawing that frame.
        `screenshot` writes the last frame drawn to a PNG file (Pillow needed).
        """
        if frames is not None:
            frames = whole_number("frames", frames, 0)
        if on_frame is not None and not callable(on_frame):
            raise TypeError(f"on_frame must be callable, not {type(on_frame).__name__}")
        self._require_open()
        if screenshot is not None:
            from tessor.readback import _pil_image

            _pil_image()  # fail before the first frame rather than after the last one
        drawn = 0
        last: "Optional[npt.NDArray[np.uint8]]" = None
        while not glfw.window_should_close(self.handle) and (frames is None or drawn < frames):
            glfw.poll_events()
            if on_frame is not None and on_frame(drawn) is False:
                break
            self.draw()
            if screenshot is not None and frames is not None and drawn == frames - 1:
                last = self.read_pixels()
            glfw.swap_buffers(self.handle)
            drawn += 1
        if screenshot is not None:
            if last is None:  # ended before a known last frame: draw it once more for the picture
                self.draw()
                last = self.read_pixels()
            from tessor.readback import save_png

            save_png(last, screenshot)
        return drawn

    def close(self) -> None:
        """Closes the window; the engine and the controller go first, while
        their context is still current. Closing twice does nothing."""
        if self.handle is None:
            return
        self._release()

    def __enter__(self) -> "Window":
        return self

    def __exit__(self, exc_type: Optional[Type[BaseException]], exc: Optional[BaseException],
                 traceback: Optional[TracebackType]) -> None:
        self.close()

    # -- glfw callbacks

    def _on_framebuffer_size(self, handle: Any, width: int, height: int) -> None:
        if width > 0 and height > 0 and self.host.engine is not None:  # a minimised window reports 0 x 0
            logical_width, _ = glfw.get_window_size(handle)
            ratio = width / logical_width if logical_width > 0 else 1.0
            self.host.handle(ResizeEvent(width / ratio, height / ratio, ratio))

    def _resize_framebuffer(self, width: int, height: int) -> None:
        if self._framebuffer is not None:
            self._framebuffer.allocate(width, height)

    def _on_mouse_button(self, handle: Any, button: int, action: int, mods: int) -> None:
        if action != glfw.REPEAT:
            self.host.handle(PointerEvent("down" if action == glfw.PRESS else "up", *self._cursor,
                                          _BUTTONS.get(button)))

    def _on_cursor_pos(self, handle: Any, x: float, y: float) -> None:
        self._cursor = (x, y)
        self.host.handle(PointerEvent("move", x, y))

    def _on_scroll(self, handle: Any, x_offset: float, y_offset: float) -> None:
        # glfw gives one per notch, positive away from the user.
        self.host.handle(WheelEvent(y_offset))

    def _on_key(self, handle: Any, key: int, scancode: int, action: int, mods: int) -> None:
        if action == glfw.REPEAT:
            return
        event = KeyEvent("down" if action == glfw.PRESS else "up", _key_name(key))
        self.host.handle(event)
        if event == KeyEvent("down", "Escape"):
            glfw.set_window_should_close(handle, True)

    # -- internals

    def _delete_framebuffer(self) -> None:
        if self._framebuffer is not None:
            self._framebuffer.delete()

    def _destroy_window(self) -> None:
        glfw.destroy_window(self.handle)
        self.handle = None

    def _require_open(self) -> None:
        if self.handle is None:
            raise WindowError("the window is closed")

    def _release(self) -> None:
        if self.handle is not None:
            self.host.release(self._delete_framebuffer, self._destroy_window)
        Window._open_windows -= 1
        if Window._open_windows == 0:
            glfw.terminate()


_BUTTONS = {glfw.MOUSE_BUTTON_LEFT: "left", glfw.MOUSE_BUTTON_RIGHT: "right", glfw.MOUSE_BUTTON_MIDDLE: "middle"}

_KEYS = {glfw.KEY_ESCAPE: "Escape", glfw.KEY_ENTER: "Enter", glfw.KEY_TAB: "Tab", glfw.KEY_BACKSPACE: "Backspace",
         glfw.KEY_SPACE: " ", glfw.KEY_LEFT: "ArrowLeft", glfw.KEY_RIGHT: "ArrowRight", glfw.KEY_UP: "ArrowUp",
         glfw.KEY_DOWN: "ArrowDown", glfw.KEY_LEFT_SHIFT: "Shift", glfw.KEY_RIGHT_SHIFT: "Shift",
         glfw.KEY_LEFT_CONTROL: "Control", glfw.KEY_RIGHT_CONTROL: "Control", glfw.KEY_LEFT_ALT: "Alt",
         glfw.KEY_RIGHT_ALT: "Alt"}


def _key_name(key: int) -> str:
    """The browser's name of a glfw key: letters and digits as their
    character (lower case), the keys of _KEYS by name, others as Unidentified."""
    if key in _KEYS:
        return _KEYS[key]
    if glfw.KEY_A <= key <= glfw.KEY_Z:
        return chr(key).lower()
    if glfw.KEY_0 <= key <= glfw.KEY_9:
        return chr(key)
    return "Unidentified"


def _glfw_text(error: Exception) -> str:
    """glfw's message without pyGLFW's error code and bytes quoting."""
    message = error.args[0] if error.args else str(error)
    if isinstance(message, tuple) and len(message) == 2:
        message = message[1]
    if isinstance(message, bytes):
        message = message.decode(errors="replace")
    text = str(message)
    if text.startswith("(") and ") " in text:
        text = text.split(") ", 1)[1]
    if text.startswith(("b'", 'b"')) and text[-1:] in ("'", '"'):
        text = text[2:-1]
    return text
