"""Reading the picture back: the framebuffer as numpy arrays.

Works on whatever OpenGL context is current on the calling thread (the
headless one, a glfw window, a Qt widget) and reads the framebuffer bound for
reading, through the entry points `tessor._gl` loads.
"""

import ctypes
from typing import Any, List, Optional, Tuple

import numpy as np
import numpy.typing as npt

from tessor._checks import optional_module
from tessor._gl import (GL, EGL_HEIGHT, EGL_READ, EGL_WIDTH, GLX_HEIGHT, GLX_WIDTH, GL_COLOR_ATTACHMENT0,
                         GL_COLOR_BUFFER_BIT, GL_DEPTH_ATTACHMENT, GL_DEPTH_BUFFER_BIT, GL_DEPTH_COMPONENT,
                         GL_DRAW_FRAMEBUFFER, GL_DRAW_FRAMEBUFFER_BINDING, GL_FLOAT,
                         GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE,
                         GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_LEVEL, GL_NEAREST, GL_NO_ERROR, GL_PACK_ALIGNMENT,
                         GL_PACK_IMAGE_HEIGHT, GL_PACK_LSB_FIRST, GL_PACK_ROW_LENGTH, GL_PACK_SKIP_IMAGES,
                         GL_PACK_SKIP_PIXELS, GL_PACK_SKIP_ROWS, GL_PACK_SWAP_BYTES, GL_PIXEL_PACK_BUFFER,
                         GL_PIXEL_PACK_BUFFER_BINDING, GL_READ_BUFFER, GL_READ_FRAMEBUFFER,
                         GL_READ_FRAMEBUFFER_BINDING, GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT,
                         GL_RENDERBUFFER_INTERNAL_FORMAT, GL_RENDERBUFFER_WIDTH, GL_RGBA, GL_RGBA8, GL_SAMPLE_BUFFERS,
                         GL_TEXTURE, GL_TEXTURE_HEIGHT, GL_TEXTURE_INTERNAL_FORMAT, GL_TEXTURE_WIDTH,
                         GL_UNSIGNED_BYTE, GL_VIEWPORT, INT, INT_P, UINT_P, VOID_P, current)

# The pixel-pack state glReadPixels obeys: set to plain rows for the read,
# then given back as the caller had it.
_PACK_STATE = ((GL_PACK_SWAP_BYTES, 0), (GL_PACK_LSB_FIRST, 0), (GL_PACK_ROW_LENGTH, 0), (GL_PACK_SKIP_ROWS, 0),
               (GL_PACK_SKIP_PIXELS, 0), (GL_PACK_ALIGNMENT, 1), (GL_PACK_IMAGE_HEIGHT, 0), (GL_PACK_SKIP_IMAGES, 0))


def _default_framebuffer_size(gl: GL) -> Optional[Tuple[int, int]]:
    """The size of the window-system surface the current context reads from."""
    if gl.egl is not None:
        egl = gl.egl
        egl.eglGetCurrentContext.restype = VOID_P
        egl.eglGetCurrentDisplay.restype = VOID_P
        egl.eglGetCurrentSurface.restype = VOID_P
        egl.eglGetCurrentSurface.argtypes = [INT]
        egl.eglQuerySurface.argtypes = [VOID_P, VOID_P, INT, INT_P]
        if egl.eglGetCurrentContext():
            display, surface = egl.eglGetCurrentDisplay(), egl.eglGetCurrentSurface(EGL_READ)
            width, height = ctypes.c_int(), ctypes.c_int()
            if surface and egl.eglQuerySurface(display, surface, EGL_WIDTH, ctypes.byref(width)) \
                    and egl.eglQuerySurface(display, surface, EGL_HEIGHT, ctypes.byref(height)):
                return width.value, height.value
    if gl.glx is not None:
        glx = gl.glx
        glx.glXGetCurrentContext.restype = VOID_P
        glx.glXGetCurrentDisplay.restype = VOID_P
        glx.glXGetCurrentReadDrawable.restype = ctypes.c_ulong
        glx.glXQueryDrawable.argtypes = [VOID_P, ctypes.c_ulong, INT, UINT_P]
        if glx.glXGetCurrentContext():
            display, drawable = glx.glXGetCurrentDisplay(), glx.glXGetCurrentReadDrawable()
            columns, rows = ctypes.c_uint(), ctypes.c_uint()
            glx.glXQueryDrawable(display, drawable, GLX_WIDTH, ctypes.byref(columns))
            glx.glXQueryDrawable(display, drawable, GLX_HEIGHT, ctypes.byref(rows))
            if columns.value and rows.value:
                return columns.value, rows.value
    return None


def _attachment(gl: GL, attachment: int) -> Tuple[int, int, int]:
    """(object type, name, mip level) of an attachment of the bound read framebuffer."""
    kind, name, level = ctypes.c_int(), ctypes.c_int(), ctypes.c_int()
    gl.glGetFramebufferAttachmentParameteriv(GL_READ_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE,
                                             ctypes.byref(kind))
    if kind.value in (GL_RENDERBUFFER, GL_TEXTURE):
        gl.glGetFramebufferAttachmentParameteriv(GL_READ_FRAMEBUFFER, attachment,
                                                 GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, ctypes.byref(name))
    if kind.value == GL_TEXTURE:
        gl.glGetFramebufferAttachmentParameteriv(GL_READ_FRAMEBUFFER, attachment,
                                                 GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_LEVEL, ctypes.byref(level))
    return kind.value, name.value, level.value


def _attachment_parameter(gl: GL, attachment: int, renderbuffer_name: int, texture_name: int) -> Optional[int]:
    kind, name, level = _attachment(gl, attachment)
    value = ctypes.c_int()
    if kind == GL_RENDERBUFFER:
        gl.glGetNamedRenderbufferParameteriv(name, renderbuffer_name, ctypes.byref(value))
    elif kind == GL_TEXTURE:
        gl.glGetTextureLevelParameteriv(name, level, texture_name, ctypes.byref(value))
    else:
        return None
    return value.value


def _read_framebuffer_size(gl: GL, framebuffer: int) -> Tuple[int, int]:
    if framebuffer == 0:
        size = _default_framebuffer_size(gl)
    else:
        read_buffer = gl.get_int(GL_READ_BUFFER)[0]
        attachment = read_buffer if read_buffer != 0 else GL_COLOR_ATTACHMENT0
        width = _attachment_parameter(gl, attachment, GL_RENDERBUFFER_WIDTH, GL_TEXTURE_WIDTH)
        height = _attachment_parameter(gl, attachment, GL_RENDERBUFFER_HEIGHT, GL_TEXTURE_HEIGHT)
        if width is None or height is None:
            width = _attachment_parameter(gl, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER_WIDTH, GL_TEXTURE_WIDTH)
            height = _attachment_parameter(gl, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER_HEIGHT, GL_TEXTURE_HEIGHT)
        size = None if width is None or height is None else (width, height)
    if size is None:
        # No way to ask the window system: the viewport is the best guess.
        viewport = gl.get_int(GL_VIEWPORT, 4)
        size = (viewport[2], viewport[3])
    return size


def framebuffer_size() -> Tuple[int, int]:
    """(width, height) in pixels of the framebuffer the current context reads from."""
    gl = current("reading pixels")
    return _read_framebuffer_size(gl, gl.get_int(GL_READ_FRAMEBUFFER_BINDING)[0])


def _region(gl: GL, width: Optional[int], height: Optional[int]) -> Tuple[int, int, int]:
    framebuffer = gl.get_int(GL_READ_FRAMEBUFFER_BINDING)[0]
    have_width, have_height = _read_framebuffer_size(gl, framebuffer)
    for name, value in (("width", width), ("height", height)):
        if value is not None and (not isinstance(value, (int, np.integer)) or isinstance(value, bool)):
            raise TypeError(f"{name} must be an int or None, not {type(value).__name__}")
    width = have_width if width is None else int(width)
    height = have_height if height is None else int(height)
    if width <= 0 or height <= 0:
        raise ValueError(f"the region to read must have a positive size, not {width}x{height}")
    if width > have_width or height > have_height:
        raise ValueError(f"cannot read {width}x{height} pixels: the framebuffer has {have_width}x{have_height}")
    return framebuffer, width, height


def _check_errors(gl: GL, what: str) -> None:
    errors: List[str] = []
    while True:
        error = gl.glGetError()
        if error == GL_NO_ERROR or len(errors) > 16:
            break
        errors.append(f"0x{error:04x}")
    if errors:
        raise RuntimeError(f"OpenGL reported {', '.join(errors)} while reading the {what}")


def _read(gl: GL, framebuffer: int, width: int, height: int, format: int, gl_type: int, out: "np.ndarray[Any, Any]",
          depth: bool) -> None:
    saved_pack = [(name, gl.get_int(name)[0]) for name, _ in _PACK_STATE]
    saved_pack_buffer = gl.get_int(GL_PIXEL_PACK_BUFFER_BINDING)[0]
    multisampled = framebuffer != 0 and gl.get_int(GL_SAMPLE_BUFFERS)[0] > 0
    try:
        for name, value in _PACK_STATE:
            gl.glPixelStorei(name, value)
        if saved_pack_buffer:
            gl.glBindBuffer(GL_PIXEL_PACK_BUFFER, 0)
        if multisampled:
            _read_resolved(gl, framebuffer, width, height, format, gl_type, out, depth)
        else:
            gl.glReadPixels(0, 0, width, height, format, gl_type, out.ctypes.data_as(ctypes.c_void_p))
    finally:
        for name, value in saved_pack:
            gl.glPixelStorei(name, value)
        if saved_pack_buffer:
            gl.glBindBuffer(GL_PIXEL_PACK_BUFFER, saved_pack_buffer)


def _read_resolved(gl: GL, framebuffer: int, width: int, height: int, format: int, gl_type: int,
                   out: "np.ndarray[Any, Any]", depth: bool) -> None:
    """glReadPixels refuses a multisampled framebuffer object: resolve into a
    single-sampled one of the same formats first."""
    if depth:
        attachment, internal = GL_DEPTH_ATTACHMENT, _attachment_parameter(
            gl, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER_INTERNAL_FORMAT, GL_TEXTURE_INTERNAL_FORMAT)
        if internal is None:
            raise RuntimeError("the framebuffer bound for reading has no depth attachment")
        mask = GL_DEPTH_BUFFER_BIT
    else:
        attachment, internal, mask = GL_COLOR_ATTACHMENT0, GL_RGBA8, GL_COLOR_BUFFER_BIT
    draw_framebuffer = gl.get_int(GL_DRAW_FRAMEBUFFER_BINDING)[0]
    resolved, renderbuffer = ctypes.c_uint(), ctypes.c_uint()
    gl.glCreateFramebuffers(1, ctypes.byref(resolved))
    gl.glCreateRenderbuffers(1, ctypes.byref(renderbuffer))
    try:
        gl.glNamedRenderbufferStorage(renderbuffer.value, internal, width, height)
        gl.glNamedFramebufferRenderbuffer(resolved.value, attachment, GL_RENDERBUFFER, renderbuffer.value)
        gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolved.value)
        gl.glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, mask, GL_NEAREST)
        gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, resolved.value)
        gl.glReadPixels(0, 0, width, height, format, gl_type, out.ctypes.data_as(ctypes.c_void_p))
    finally:
        gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer)
        gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, draw_framebuffer)
        gl.glDeleteFramebuffers(1, ctypes.byref(resolved))
        gl.glDeleteRenderbuffers(1, ctypes.byref(renderbuffer))


def read_pixels(width: Optional[int] = None, height: Optional[int] = None) -> "npt.NDArray[np.uint8]":
    """The colours of the framebuffer bound for reading, as an array of shape
    (height, width, 4) uint8 RGBA, top row first.

    By default the whole framebuffer; `width` and `height` read that much of
    it from its bottom left corner. Asking for more than it has raises
    ValueError. Call it after `Engine.redraw()` and before swapping buffers.
    """
    gl = current("reading pixels")
    framebuffer, width, height = _region(gl, width, height)
    _check_errors(gl, "pixels (an error was already pending)")
    pixels = np.empty((height, width, 4), dtype=np.uint8)
    _read(gl, framebuffer, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels, depth=False)
    _check_errors(gl, "pixels")
    return np.ascontiguousarray(pixels[::-1])


def read_depth(width: Optional[int] = None, height: Optional[int] = None) -> "npt.NDArray[np.float32]":
    """The depth buffer of the framebuffer bound for reading, as an array of
    shape (height, width) float32 window-space depth (0 near, 1 far), top
    row first; sizes as in `read_pixels`."""
    gl = current("reading pixels")
    framebuffer, width, height = _region(gl, width, height)
    _check_errors(gl, "depth (an error was already pending)")
    depth = np.empty((height, width), dtype=np.float32)
    _read(gl, framebuffer, width, height, GL_DEPTH_COMPONENT, GL_FLOAT, depth, depth=True)
    _check_errors(gl, "depth")
    return np.ascontiguousarray(depth[::-1])


def save_png(pixels: "npt.NDArray[np.uint8]", path: Any) -> None:
    """Writes an (height, width, 3 or 4) uint8 array, top row first, to a PNG file."""
    image = _pil_image()
    array = np.asarray(pixels)
    if array.dtype != np.uint8 or array.ndim != 3 or array.shape[2] not in (3, 4):
        raise ValueError(f"a picture is a (height, width, 3 or 4) uint8 array, not {array.shape} {array.dtype}")
    image.fromarray(np.ascontiguousarray(array), "RGBA" if array.shape[2] == 4 else "RGB").save(path, format="PNG")


def png_bytes(pixels: "npt.NDArray[np.uint8]") -> bytes:
    """The PNG file of a picture, as bytes."""
    import io

    stream = io.BytesIO()
    save_png(pixels, stream)
    return stream.getvalue()


def _pil_image() -> Any:
    return optional_module("PIL.Image", "saving a PNG", "Pillow", "image")
