"""Pictures without a display: a headless context, an engine with a frame and
a scene, and a multisampled framebuffer to draw into, in one object."""

import ctypes
import os
from types import TracebackType
from typing import TYPE_CHECKING, Callable, Optional, Type, Union

import numpy as np
import numpy.typing as npt

from tessor._checks import positive, samples as check_samples, whole_number
from tessor._progress import progress_bar
from tessor.headless import HeadlessContext
from tessor.readback import _get_gl, png_bytes, read_depth, read_pixels, save_png

if TYPE_CHECKING:
    import tspy

GL_FRAMEBUFFER = 0x8D40
GL_FRAMEBUFFER_COMPLETE = 0x8CD5
GL_COLOR_ATTACHMENT0 = 0x8CE0
GL_DEPTH_ATTACHMENT = 0x8D00
GL_RENDERBUFFER = 0x8D41
GL_RGBA8 = 0x8058
GL_DEPTH_COMPONENT24 = 0x81A6
GL_MAX_SAMPLES = 0x8D57
GL_MAX_RENDERBUFFER_SIZE = 0x84E8

# The pbuffer itself is never drawn into; the framebuffer object is.
_PBUFFER_SIZE = 16


class Offscreen:
    """Renders a scene without a display and gives the picture as an array.

    It owns a headless OpenGL context, an `Engine` with one `Frame` holding
    one `Scene` (attributes `context`, `engine`, `frame`, `scene`), and a
    framebuffer object of `width` × `height` pixels with `samples` samples per
    pixel (0: no multisampling) that every render draws into. Add objects to
    `scene`, aim `camera`, then call `render()`; in a notebook the object
    itself shows as its picture.

    With `share_with` (a HeadlessContext), its context shares GL objects
    with that one, so objects made there draw here too.

    Its context is current once it is made. GL objects (buffers, programs,
    built-in shapes) belong to the context current when they are made: with
    several renderers, call `renderer.context.make_current()` before making
    objects for one of them.
    """

    engine: "tspy.Engine"
    frame: "tspy.Frame"
    scene: "tspy.Scene"

    def __init__(self, width: int = 640, height: int = 480, samples: int = 4, *,
                 share_with: Optional[HeadlessContext] = None) -> None:
        width, height = positive("width", width), positive("height", height)
        samples = check_samples(samples)
        self._framebuffer = ctypes.c_uint()
        self._renderbuffers = (ctypes.c_uint * 2)()
        self.context = HeadlessContext(_PBUFFER_SIZE, _PBUFFER_SIZE, share_with=share_with)
        try:
            gl = _get_gl()
            most = gl.get_int(GL_MAX_SAMPLES)[0]
            if samples > most:
                raise ValueError(f"samples must be at most {most} here, not {samples}")
            self._samples = int(samples)
            gl.glCreateFramebuffers(1, ctypes.byref(self._framebuffer))
            gl.glCreateRenderbuffers(2, self._renderbuffers)
            self._allocate(width, height)

            import tspy

            self.engine = tspy.Engine()
            self.frame = tspy.Frame()
            self.scene = tspy.Scene()
            self.frame.add_scene(self.scene)
            self.engine.add_frame(self.frame)
        except BaseException:
            self._release()
            raise

    def _allocate(self, width: int, height: int) -> None:
        gl = _get_gl()
        largest = gl.get_int(GL_MAX_RENDERBUFFER_SIZE)[0]
        if width > largest or height > largest:
            raise ValueError(f"a picture of {width}x{height} pixels is larger than this OpenGL allows "
                             f"({largest} a side)")
        color, depth = self._renderbuffers
        gl.glNamedRenderbufferStorageMultisample(color, self._samples, GL_RGBA8, width, height)
        gl.glNamedRenderbufferStorageMultisample(depth, self._samples, GL_DEPTH_COMPONENT24, width, height)
        gl.glNamedFramebufferRenderbuffer(self._framebuffer.value, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color)
        gl.glNamedFramebufferRenderbuffer(self._framebuffer.value, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth)
        status = gl.glCheckNamedFramebufferStatus(self._framebuffer.value, GL_FRAMEBUFFER)
        if status != GL_FRAMEBUFFER_COMPLETE:
            raise RuntimeError(f"the framebuffer of {width}x{height} pixels and {self._samples} samples is "
                               f"incomplete: 0x{status:04x}")
        self._width, self._height = width, height

    def _release(self) -> None:
        if self.context.context:
            self.context.make_current()
            gl = _get_gl()
            if self._framebuffer.value:
                gl.glDeleteFramebuffers(1, ctypes.byref(self._framebuffer))
            gl.glDeleteRenderbuffers(2, self._renderbuffers)
            self._framebuffer.value = 0
            # The engine's GL objects go while their context is still current.
            for name in ("scene", "frame", "engine"):
                self.__dict__.pop(name, None)
            self.context.destroy()

    @property
    def width(self) -> int:
        return self._width

    @property
    def height(self) -> int:
        return self._height

    @property
    def samples(self) -> int:
        return self._samples

    @property
    def camera(self) -> "tspy.Camera":
        """The scene's camera."""
        return self.scene.get_camera()

    def _bind(self) -> None:
        if not self.context.context:
            raise RuntimeError("this Offscreen is closed")
        self.context.make_current()
        _get_gl().glBindFramebuffer(GL_FRAMEBUFFER, self._framebuffer.value)

    def resize(self, width: int, height: int) -> None:
        """Changes the size of the picture the next render makes."""
        width, height = positive("width", width), positive("height", height)
        self._bind()
        self._allocate(width, height)

    def render(self) -> "npt.NDArray[np.uint8]":
        """Draws the engine once and returns the picture, (height, width, 4)
        uint8 RGBA, top row first.

        Every render gives the engine the picture's size first, as a window
        does on a resize, so every scene's camera gets it, also one set since
        the last render.
        """
        self._bind()
        self.engine.resize(self._width, self._height)
        self.engine.redraw()
        return read_pixels()

    def depth(self) -> "npt.NDArray[np.float32]":
        """The depth buffer of the last render, (height, width) float32, top
        row first (per pixel, the depth of one of its samples)."""
        self._bind()
        return read_depth()

    def save(self, path: Union[str, "os.PathLike[str]"]) -> "npt.NDArray[np.uint8]":
        """Renders, writes the picture to a PNG file (needs Pillow) and returns it."""
        pixels = self.render()
        save_png(pixels, path)
        return pixels

    def record(self, path: Union[str, "os.PathLike[str]"], frames: int,
               on_frame: Optional[Callable[[int], object]] = None, fps: float = 30, *,
               progress: Optional[bool] = None) -> int:
        """Renders `frames` pictures into a video file at `path` (needs
        imageio-ffmpeg) and returns how many were written.

        `on_frame(i)` runs before picture i (counting from 0) is rendered:
        move things there. The file's format follows its extension (.mp4,
        .mkv, .mov, .avi, .webm, .gif, ...), at `fps` pictures a second; a
        picture of odd width or height gains a row or column for the formats
        that need even sizes. `progress` shows a tqdm progress bar: True asks
        for one, False for none, None shows one when tqdm is installed.

        A folder that does not exist, or a format ffmpeg cannot write at this
        size, raises ValueError before anything is rendered.
        """
        frames = whole_number("frames", frames, 1)
        if on_frame is not None and not callable(on_frame):
            raise TypeError(f"on_frame must be callable, not {type(on_frame).__name__}")
        if isinstance(fps, bool) or not isinstance(fps, (int, float, np.integer, np.floating)):
            raise TypeError(f"fps must be a number, not {type(fps).__name__}")
        if not 0 < fps < float("inf"):
            raise ValueError(f"fps must be positive, not {fps}")
        if not self.context.context:
            raise RuntimeError("this Offscreen is closed")
        from tessor._video import open_writer

        size = (self._width, self._height)
        writer = open_writer(path, size, float(fps))
        bar = progress_bar(progress, frames, "recording", "frame", "video")
        written = 0
        try:
            for index in range(frames):
                if on_frame is not None:
                    on_frame(index)
                picture = self.render()
                if picture.shape[:2] != (self._height, self._width) or (self._width, self._height) != size:
                    raise ValueError(f"the picture changed size during the recording, from {size[0]}x{size[1]} "
                                     f"to {self._width}x{self._height}")
                writer.write(picture)
                written += 1
                if bar is not None:
                    bar.update(1)
        except BaseException:
            try:
                writer.close()
            except OSError:
                pass  # the first failure is the one to report
            raise
        finally:
            if bar is not None:
                bar.close()
        writer.close()
        return written

    def _repr_png_(self) -> bytes:
        return png_bytes(self.render())

    def close(self) -> None:
        """Releases the engine, the framebuffer and the context; safe to call twice."""
        self._release()

    def __enter__(self) -> "Offscreen":
        return self

    def __exit__(self, exc_type: Optional[Type[BaseException]], exc: Optional[BaseException],
                 traceback: Optional[TracebackType]) -> None:
        self.close()
