"""Video files through the ffmpeg that imageio-ffmpeg provides, for
`Offscreen.record`."""

import os
import re
import subprocess
import tempfile
from typing import IO, List, Tuple, Union, cast

import numpy as np
import numpy.typing as npt

from tessor._checks import optional_module

# Formats whose usual codec is not H.264, with a pixel format they take (GIF:
# a palette of 256 colours made for the whole video).
_CODECS = {".gif": ["-vf", "split[a][b];[a]palettegen[p];[b][p]paletteuse", "-vcodec", "gif"],
           ".webm": ["-vcodec", "libvpx-vp9", "-pix_fmt", "yuv420p"]}
# H.264 in yuv420p, which players take best, wants even sizes: an odd one
# gains a row or a column.
_H264 = ["-vcodec", "libx264", "-pix_fmt", "yuv420p", "-crf", "20", "-vf", "pad=ceil(iw/2)*2:ceil(ih/2)*2"]


def _ffmpeg() -> str:
    imageio_ffmpeg = optional_module("imageio_ffmpeg", "recording a video", "imageio-ffmpeg", "video")
    return str(imageio_ffmpeg.get_ffmpeg_exe())


def _command(path: str, size: Tuple[int, int], fps: float) -> List[str]:
    extension = os.path.splitext(path)[1].lower()
    return [_ffmpeg(), "-hide_banner", "-loglevel", "error", "-y", "-f", "rawvideo", "-pix_fmt", "rgba",
            "-s", f"{size[0]}x{size[1]}", "-r", repr(fps), "-i", "-", "-an",
            *_CODECS.get(extension, _H264), path]


class VideoWriter:
    """An ffmpeg process that takes (height, width, 4) uint8 RGBA pictures,
    top row first, and writes them to `path`."""

    def __init__(self, path: str, size: Tuple[int, int], fps: float) -> None:
        self.path, self.size = path, size
        self._process = subprocess.Popen(_command(path, size, fps), stdin=subprocess.PIPE,
                                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)

    def write(self, picture: "npt.NDArray[np.uint8]") -> None:
        try:
            cast(IO[bytes], self._process.stdin).write(np.ascontiguousarray(picture).tobytes())
        except BrokenPipeError:
            self.close()  # raises with ffmpeg's reason
            raise

    def close(self) -> None:
        """Ends the file; raises OSError with ffmpeg's words if it failed."""
        _, errors = self._process.communicate()
        if self._process.returncode != 0:
            lines = [line.strip() for line in errors.decode(errors="replace").splitlines() if line.strip()]
            reason = re.sub(r"^\[[^]]*\] ", "", lines[0]) if lines else "it failed"
            raise OSError(f"ffmpeg could not write {self.path}: {reason}")


def open_writer(path: Union[str, "os.PathLike[str]"], size: Tuple[int, int], fps: float) -> VideoWriter:
    """A writer of pictures of `size` to `path`, once a one-picture file of
    the same format and size was written in a scratch folder: the faults of
    the path and the format show before the caller renders anything."""
    if not isinstance(path, (str, os.PathLike)) or not isinstance(os.fspath(path), str):
        raise TypeError(f"path must be a str or an os.PathLike of str, not {type(path).__name__}")
    text = os.fspath(path)
    folder = os.path.dirname(os.path.abspath(text))
    if not os.path.isdir(folder):
        raise ValueError(f"cannot record {text}: the folder {folder} does not exist")
    extension = os.path.splitext(text)[1].lower()
    if not extension:
        raise ValueError(f"cannot record {text}: the file name has no extension to choose the format by")
    with tempfile.TemporaryDirectory() as scratch:
        probe_path = os.path.join(scratch, "probe" + extension)
        probe = VideoWriter(probe_path, size, fps)
        try:
            for _ in range(2):  # some formats take one picture only
                probe.write(np.zeros((size[1], size[0], 4), np.uint8))
            probe.close()
        except OSError as error:
            reason = str(error).split(": ", 1)[1].replace(probe_path, text)
            raise ValueError(f"ffmpeg cannot write {text} ({extension[1:]} at {size[0]}x{size[1]}): "
                             f"{reason}") from None
    return VideoWriter(text, size, fps)
