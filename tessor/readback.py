"""Reading the picture back: the framebuffer as numpy arrays.

Works on whatever OpenGL context is current on the calling thread (the
headless one, a glfw window, a Qt widget) and reads the framebuffer bound for
reading. Only ctypes and the system's GL runtime are used: glvnd's libOpenGL
or libGL where the system has one, else the entry points the window system's
get-proc-address gives (libEGL's or libGLX's), so a machine with only the EGL
runtime (Debian's libegl1 and Mesa's drivers) reads pixels too.
"""

import ctypes
import ctypes.util
from typing import Any, Callable, Dict, List, Optional, Tuple

import numpy as np
import numpy.typing as npt

GL_NO_ERROR = 0
GL_VERSION = 0x1F02
GL_VIEWPORT = 0x0BA2
GL_RGBA = 0x1908
GL_UNSIGNED_BYTE = 0x1401
GL_FLOAT = 0x1406
GL_DEPTH_COMPONENT = 0x1902
GL_PACK_ALIGNMENT = 0x0D05
GL_PACK_ROW_LENGTH = 0x0D02
GL_PACK_SKIP_ROWS = 0x0D03
GL_PACK_SKIP_PIXELS = 0x0D04
GL_PACK_SWAP_BYTES = 0x0D00
GL_PACK_LSB_FIRST = 0x0D01
GL_PACK_IMAGE_HEIGHT = 0x806C
GL_PACK_SKIP_IMAGES = 0x806D
GL_PIXEL_PACK_BUFFER = 0x88EB
GL_PIXEL_PACK_BUFFER_BINDING = 0x88ED
GL_READ_FRAMEBUFFER = 0x8CA8
GL_DRAW_FRAMEBUFFER = 0x8CA9
GL_READ_FRAMEBUFFER_BINDING = 0x8CAA
GL_DRAW_FRAMEBUFFER_BINDING = 0x8CA6
GL_READ_BUFFER = 0x0C02
GL_SAMPLE_BUFFERS = 0x80A8
GL_COLOR_ATTACHMENT0 = 0x8CE0
GL_DEPTH_ATTACHMENT = 0x8D00
GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE = 0x8CD0
GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME = 0x8CD1
GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_LEVEL = 0x8CD2
GL_RENDERBUFFER = 0x8D41
GL_TEXTURE = 0x1702
GL_RENDERBUFFER_WIDTH = 0x8D42
GL_RENDERBUFFER_HEIGHT = 0x8D43
GL_RENDERBUFFER_INTERNAL_FORMAT = 0x8D44
GL_TEXTURE_WIDTH = 0x1000
GL_TEXTURE_HEIGHT = 0x1001
GL_TEXTURE_INTERNAL_FORMAT = 0x1003
GL_RGBA8 = 0x8058
GL_COLOR_BUFFER_BIT = 0x00004000
GL_DEPTH_BUFFER_BIT = 0x00000100
GL_NEAREST = 0x2600

EGL_READ = 0x305A
EGL_WIDTH = 0x3057
EGL_HEIGHT = 0x3056
GLX_WIDTH = 0x801D
GLX_HEIGHT = 0x801E

# The pixel-pack state glReadPixels obeys: set to plain rows for the read,
# then given back as the caller had it.
_PACK_STATE = ((GL_PACK_SWAP_BYTES, 0), (GL_PACK_LSB_FIRST, 0), (GL_PACK_ROW_LENGTH, 0), (GL_PACK_SKIP_ROWS, 0),
               (GL_PACK_SKIP_PIXELS, 0), (GL_PACK_ALIGNMENT, 1), (GL_PACK_IMAGE_HEIGHT, 0), (GL_PACK_SKIP_IMAGES, 0))

_INT_P = ctypes.POINTER(ctypes.c_int)
_UINT_P = ctypes.POINTER(ctypes.c_uint)
_VP = ctypes.c_void_p
_U = ctypes.c_uint
_I = ctypes.c_int

# name: (result type, argument types)
_SIGNATURES: Dict[str, Tuple[Any, Tuple[Any, ...]]] = {
    "glGetString": (ctypes.c_char_p, (_U,)),
    "glGetError": (_U, ()),
    "glGetIntegerv": (None, (_U, _INT_P)),
    "glPixelStorei": (None, (_U, _I)),
    "glReadPixels": (None, (_I, _I, _I, _I, _U, _U, _VP)),
    "glBindBuffer": (None, (_U, _U)),
    "glBindFramebuffer": (None, (_U, _U)),
    "glGetFramebufferAttachmentParameteriv": (None, (_U, _U, _U, _INT_P)),
    "glGetNamedRenderbufferParameteriv": (None, (_U, _U, _INT_P)),
    "glGetTextureLevelParameteriv": (None, (_U, _I, _U, _INT_P)),
    "glCreateFramebuffers": (None, (_I, _UINT_P)),
    "glDeleteFramebuffers": (None, (_I, _UINT_P)),
    "glCreateRenderbuffers": (None, (_I, _UINT_P)),
    "glDeleteRenderbuffers": (None, (_I, _UINT_P)),
    "glNamedRenderbufferStorage": (None, (_U, _U, _I, _I)),
    "glNamedRenderbufferStorageMultisample": (None, (_U, _I, _U, _I, _I)),
    "glCheckNamedFramebufferStatus": (_U, (_U, _U)),
    "glNamedFramebufferRenderbuffer": (None, (_U, _U, _U, _U)),
    "glBlitFramebuffer": (None, (_I, _I, _I, _I, _I, _I, _I, _I, _U, _U)),
}


class _GL:
    """The entry points this module calls, looked up once.

    glvnd's libOpenGL exports every core function and dispatches to the
    vendor of the context current on the thread; with a libGL that exports
    only the old ones, or with neither library installed, they come from the
    window system's get-proc-address (EGL's, then GLX's), whose functions
    dispatch the same way.
    """

    def __init__(self) -> None:
        self.library = _load_first(("OpenGL", "libOpenGL.so.0"), ("GL", "libGL.so.1"))
        self.egl = _load_first(("EGL", "libEGL.so.1"))
        self.glx = _load_first(("GLX", "libGLX.so.0"))
        self._lookups: List[Any] = []
        for lib, name in ((self.egl, "eglGetProcAddress"), (self.glx, "glXGetProcAddressARB")):
            if lib is not None and hasattr(lib, name):
                lookup = getattr(lib, name)
                lookup.restype = ctypes.c_void_p
                lookup.argtypes = [ctypes.c_char_p]
                self._lookups.append(lookup)
        if self.library is None and not self._lookups:
            raise ImportError("tessor could not load the system's OpenGL runtime: none of libOpenGL.so.0, libGL.so.1, "
                              "libEGL.so.1 and libGLX.so.0 loads; install one, on Debian: apt-get install libegl1")
        self._functions: Dict[str, Callable[..., Any]] = {}

    def __getattr__(self, name: str) -> Callable[..., Any]:
        if name not in _SIGNATURES:
            raise AttributeError(name)
        function = self._functions.get(name)
        if function is None:
            restype, argtypes = _SIGNATURES[name]
            function = self._resolve(name, restype, argtypes)
            self._functions[name] = function
        return function

    def _resolve(self, name: str, restype: Any, argtypes: Tuple[Any, ...]) -> Callable[..., Any]:
        prototype = ctypes.CFUNCTYPE(restype, *argtypes)
        address = None
        if self.library is not None:
            address = ctypes.cast(getattr(self.library, name, None) or 0, ctypes.c_void_p).value
        for lookup in self._lookups:
            if address:
                break
            address = lookup(name.encode())
        if not address:
            raise RuntimeError(f"the OpenGL library has no entry point {name}")
        return prototype(address)

    def get_int(self, name: int, count: int = 1) -> Tuple[int, ...]:
        values = (ctypes.c_int * max(count, 4))()
        self.glGetIntegerv(name, values)
        return tuple(values[:count])


def _load_first(*candidates: Tuple[str, str]) -> Optional[ctypes.CDLL]:
    for short, soname in candidates:
        for name in (ctypes.util.find_library(short), soname):
            if name:
                try:
                    return ctypes.CDLL(name)
                except OSError:
                    pass
    return None


_gl: Optional[_GL] = None


def _get_gl() -> _GL:
    global _gl
    if _gl is None:
        _gl = _GL()
    gl = _gl
    # Without a current context glvnd dispatches every call to a no-op, and
    # glGetString answers NULL.
    if not gl.glGetString(GL_VERSION):
        raise RuntimeError("no current OpenGL context on this thread: make a context current before reading pixels")
    return gl


def _default_framebuffer_size(gl: _GL) -> Optional[Tuple[int, int]]:
    """The size of the window-system surface the current context reads from."""
    if gl.egl is not None:
        egl = gl.egl
        egl.eglGetCurrentContext.restype = _VP
        egl.eglGetCurrentDisplay.restype = _VP
        egl.eglGetCurrentSurface.restype = _VP
        egl.eglGetCurrentSurface.argtypes = [_I]
        egl.eglQuerySurface.argtypes = [_VP, _VP, _I, _INT_P]
        if egl.eglGetCurrentContext():
            display, surface = egl.eglGetCurrentDisplay(), egl.eglGetCurrentSurface(EGL_READ)
            width, height = ctypes.c_int(), ctypes.c_int()
            if surface and egl.eglQuerySurface(display, surface, EGL_WIDTH, ctypes.byref(width)) \
                    and egl.eglQuerySurface(display, surface, EGL_HEIGHT, ctypes.byref(height)):
                return width.value, height.value
    if gl.glx is not None:
        glx = gl.glx
        glx.glXGetCurrentContext.restype = _VP
        glx.glXGetCurrentDisplay.restype = _VP
        glx.glXGetCurrentReadDrawable.restype = ctypes.c_ulong
        glx.glXQueryDrawable.argtypes = [_VP, ctypes.c_ulong, _I, _UINT_P]
        if glx.glXGetCurrentContext():
            display, drawable = glx.glXGetCurrentDisplay(), glx.glXGetCurrentReadDrawable()
            columns, rows = ctypes.c_uint(), ctypes.c_uint()
            glx.glXQueryDrawable(display, drawable, GLX_WIDTH, ctypes.byref(columns))
            glx.glXQueryDrawable(display, drawable, GLX_HEIGHT, ctypes.byref(rows))
            if columns.value and rows.value:
                return columns.value, rows.value
    return None


def _attachment(gl: _GL, attachment: int) -> Tuple[int, int, int]:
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


def _attachment_parameter(gl: _GL, attachment: int, renderbuffer_name: int, texture_name: int) -> Optional[int]:
    kind, name, level = _attachment(gl, attachment)
    value = ctypes.c_int()
    if kind == GL_RENDERBUFFER:
        gl.glGetNamedRenderbufferParameteriv(name, renderbuffer_name, ctypes.byref(value))
    elif kind == GL_TEXTURE:
        gl.glGetTextureLevelParameteriv(name, level, texture_name, ctypes.byref(value))
    else:
        return None
    return value.value


def _read_framebuffer_size(gl: _GL, framebuffer: int) -> Tuple[int, int]:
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
    gl = _get_gl()
    return _read_framebuffer_size(gl, gl.get_int(GL_READ_FRAMEBUFFER_BINDING)[0])


def _region(gl: _GL, width: Optional[int], height: Optional[int]) -> Tuple[int, int, int]:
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


def _check_errors(gl: _GL, what: str) -> None:
    errors: List[str] = []
    while True:
        error = gl.glGetError()
        if error == GL_NO_ERROR or len(errors) > 16:
            break
        errors.append(f"0x{error:04x}")
    if errors:
        raise RuntimeError(f"OpenGL reported {', '.join(errors)} while reading the {what}")


def _read(gl: _GL, framebuffer: int, width: int, height: int, format: int, gl_type: int, out: "np.ndarray[Any, Any]",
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


def _read_resolved(gl: _GL, framebuffer: int, width: int, height: int, format: int, gl_type: int,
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
    gl = _get_gl()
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
    gl = _get_gl()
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
    try:
        from PIL import Image
    except ImportError as error:
        raise ImportError("saving a PNG needs Pillow, an optional dependency of tessor: "
                          "pip install Pillow (or pip install 'tessor[image]')") from error
    return Image
