"""Pictures without a display: a headless context, an engine with a frame and
a scene, and a multisampled framebuffer to draw into, in one object."""

import os
from types import TracebackType
from typing import TYPE_CHECKING, Callable, Optional, Type, Union, cast

import numpy as np
import numpy.typing as npt

from tessor._checks import positive, samples as check_samples, whole_number
from tessor._framebuffer import Framebuffer, most_samples
from tessor._progress import progress_bar
from tessor.headless import HeadlessContext
from tessor.readback import png_bytes, read_depth, read_pixels, save_png

if TYPE_CHECKING:
    import tspy

    from tessor._host import EngineHost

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

    def __init__(self, width: int = 640, height: int = 480, samples: int = 4, *,
                 share_with: Optional[HeadlessContext] = None) -> None:
        width, height = positive("width", width), positive("height", height)
        samples = check_samples(samples)
        # Imported here: tessor itself imports without the engine.
        from tessor._host import EngineHost

        self._framebuffer: Optional[Framebuffer] = None
        # Drawn into by a draft render; made on the first one.
        self._draft: Optional[Framebuffer] = None
        self.context = HeadlessContext(_PBUFFER_SIZE, _PBUFFER_SIZE, share_with=share_with)
        # The engine's host: its life, the camera input moves, resizing.
        self.host: "EngineHost" = EngineHost(self.context.make_current, self._allocate)
        try:
            most = most_samples()
            if samples > most:
                raise ValueError(f"samples must be at most {most} here, not {samples}")
            self._samples = int(samples)
            self._framebuffer = Framebuffer(self._samples)

            import tspy

            engine = self.host.start((width, height))
            self.host.kept["frame"], self.host.kept["scene"] = tspy.Frame(), tspy.Scene()
            self.frame.add_scene(self.scene)
            engine.add_frame(self.frame)
            engine.resize(width, height)  # the scene's camera too
        except BaseException:
            self._release()
            raise

    def _allocate(self, width: int, height: int) -> None:
        assert self._framebuffer is not None
        if self._draft is not None:
            self._draft.allocate(width, height)
        self._framebuffer.allocate(width, height)
        self._width, self._height = width, height

    def _delete_framebuffers(self) -> None:
        for framebuffer in (self._framebuffer, self._draft):
            if framebuffer is not None:
                framebuffer.delete()

    def _release(self) -> None:
        if self.context.context:
            self.host.release(self._delete_framebuffers, self.context.destroy)

    @property
    def engine(self) -> "tspy.Engine":
        """The engine drawing the pictures."""
        self._require_open()
        assert self.host.engine is not None
        return self.host.engine

    @property
    def frame(self) -> "tspy.Frame":
        """The engine's frame."""
        self._require_open()
        return cast("tspy.Frame", self.host.kept["frame"])

    @property
    def scene(self) -> "tspy.Scene":
        """The frame's scene."""
        self._require_open()
        return cast("tspy.Scene", self.host.kept["scene"])

    def _require_open(self) -> None:
        if not self.context.context or self.host.engine is None:
            raise RuntimeError("this Offscreen is closed")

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

    def _bind(self, draft: bool = False) -> None:
        self._require_open()
        self.context.make_current()
        if draft and self._samples > 0:
            if self._draft is None:
                self._draft = Framebuffer(0)
                self._draft.allocate(self._width, self._height)
            self._draft.bind()
        else:
            assert self._framebuffer is not None
            self._framebuffer.bind()

    def resize(self, width: int, height: int) -> None:
        """Changes the size of the picture; the engine, and with it every
        scene's camera, gets the new size at once (so `tessor.frame` right
        after fits the new shape)."""
        width, height = positive("width", width), positive("height", height)
        self._bind()
        self.host.resize(width, height)

    def render(self, *, draft: bool = False) -> "npt.NDArray[np.uint8]":
        """Draws the engine once and returns the picture, (height, width, 4)
        uint8 RGBA, top row first.

        Every render gives the engine the picture's size first, as a window
        does on a resize, so every scene's camera gets it, also one set since
        the last render. A `draft` is drawn without multisampling (at the same
        size), into a framebuffer of its own: the picture the views show while
        the camera moves.
        """
        self._bind(draft)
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
        self._require_open()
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
