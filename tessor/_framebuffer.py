"""A framebuffer object of a host's own: colour and depth renderbuffers with a
number of samples per pixel, which the engine draws into while it is bound
and which is resolved (copied, averaging the samples) into the framebuffer
the host shows."""

import ctypes

from tessor import _gl
from tessor._gl import (GL_COLOR_ATTACHMENT0, GL_COLOR_BUFFER_BIT, GL_DEPTH_ATTACHMENT, GL_DEPTH_COMPONENT24,
                        GL_DRAW_FRAMEBUFFER, GL_FRAMEBUFFER, GL_FRAMEBUFFER_COMPLETE, GL_MAX_RENDERBUFFER_SIZE,
                        GL_MAX_SAMPLES, GL_NEAREST, GL_READ_FRAMEBUFFER, GL_RENDERBUFFER, GL_RGBA8)

__all__ = ["Framebuffer", "most_samples"]


def most_samples() -> int:
    """The most samples per pixel a framebuffer of the current context may have."""
    return int(_gl.current().get_int(GL_MAX_SAMPLES)[0])


class Framebuffer:
    """Made in the context current now, and used and deleted only while it is
    current. `allocate` gives it its size; until then it has none."""

    def __init__(self, samples: int) -> None:
        gl = _gl.current()
        self.samples = samples
        self.size = (0, 0)
        self._name = ctypes.c_uint()
        self._renderbuffers = (ctypes.c_uint * 2)()
        gl.glCreateFramebuffers(1, ctypes.byref(self._name))
        gl.glCreateRenderbuffers(2, self._renderbuffers)

    @property
    def name(self) -> int:
        return int(self._name.value)

    def allocate(self, width: int, height: int) -> None:
        """Gives the framebuffer `width` × `height` pixels; a size this OpenGL
        cannot make raises ValueError and leaves it as it was."""
        gl = _gl.current()
        largest = gl.get_int(GL_MAX_RENDERBUFFER_SIZE)[0]
        if width > largest or height > largest:
            raise ValueError(f"a picture of {width}x{height} pixels is larger than this OpenGL allows "
                             f"({largest} a side)")
        color, depth = self._renderbuffers
        gl.glNamedRenderbufferStorageMultisample(color, self.samples, GL_RGBA8, width, height)
        gl.glNamedRenderbufferStorageMultisample(depth, self.samples, GL_DEPTH_COMPONENT24, width, height)
        gl.glNamedFramebufferRenderbuffer(self.name, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color)
        gl.glNamedFramebufferRenderbuffer(self.name, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth)
        status = gl.glCheckNamedFramebufferStatus(self.name, GL_FRAMEBUFFER)
        if status != GL_FRAMEBUFFER_COMPLETE:
            raise RuntimeError(f"the framebuffer of {width}x{height} pixels and {self.samples} samples is "
                               f"incomplete: 0x{status:04x}")
        self.size = (width, height)

    def bind(self) -> None:
        """Binds it for drawing and reading."""
        _gl.current().glBindFramebuffer(GL_FRAMEBUFFER, self.name)

    def resolve_into(self, target: int) -> None:
        """Copies the picture into framebuffer `target` (of the same size,
        single-sampled), averaging the samples, and leaves `target` bound."""
        gl = _gl.current()
        width, height = self.size
        gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, self.name)
        gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target)
        gl.glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST)
        gl.glBindFramebuffer(GL_FRAMEBUFFER, target)

    def delete(self) -> None:
        """Deletes its GL objects (its context current); deleting twice does nothing."""
        if self._name.value:
            gl = _gl.current()
            gl.glDeleteFramebuffers(1, ctypes.byref(self._name))
            gl.glDeleteRenderbuffers(2, self._renderbuffers)
            self._name.value = 0
