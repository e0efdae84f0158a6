"""The one place tessor loads OpenGL with ctypes: the entry points its Python
modules call (reading back, framebuffers of their own) and the constants they
pass.

Only ctypes and the system's GL runtime are used: glvnd's libOpenGL or libGL
where the system has one, else the entry points the window system's
get-proc-address gives (libEGL's or libGLX's), so a machine with only the EGL
runtime (Debian's libegl1 and Mesa's drivers) works too. Every function
dispatches to the context current on the calling thread.
"""

import ctypes
import ctypes.util
from typing import Any, Callable, Dict, List, Optional, Tuple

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

GL_FRAMEBUFFER = 0x8D40
GL_FRAMEBUFFER_COMPLETE = 0x8CD5
GL_DEPTH_COMPONENT24 = 0x81A6
GL_MAX_SAMPLES = 0x8D57
GL_MAX_RENDERBUFFER_SIZE = 0x84E8
INT_P = ctypes.POINTER(ctypes.c_int)
UINT_P = ctypes.POINTER(ctypes.c_uint)
VOID_P = ctypes.c_void_p
UINT = ctypes.c_uint
INT = ctypes.c_int

# name: (result type, argument types)
_SIGNATURES: Dict[str, Tuple[Any, Tuple[Any, ...]]] = {
    "glGetString": (ctypes.c_char_p, (UINT,)),
    "glGetError": (UINT, ()),
    "glGetIntegerv": (None, (UINT, INT_P)),
    "glPixelStorei": (None, (UINT, INT)),
    "glReadPixels": (None, (INT, INT, INT, INT, UINT, UINT, VOID_P)),
    "glBindBuffer": (None, (UINT, UINT)),
    "glBindFramebuffer": (None, (UINT, UINT)),
    "glGetFramebufferAttachmentParameteriv": (None, (UINT, UINT, UINT, INT_P)),
    "glGetNamedRenderbufferParameteriv": (None, (UINT, UINT, INT_P)),
    "glGetTextureLevelParameteriv": (None, (UINT, INT, UINT, INT_P)),
    "glCreateFramebuffers": (None, (INT, UINT_P)),
    "glDeleteFramebuffers": (None, (INT, UINT_P)),
    "glCreateRenderbuffers": (None, (INT, UINT_P)),
    "glDeleteRenderbuffers": (None, (INT, UINT_P)),
    "glNamedRenderbufferStorage": (None, (UINT, UINT, INT, INT)),
    "glNamedRenderbufferStorageMultisample": (None, (UINT, INT, UINT, INT, INT)),
    "glCheckNamedFramebufferStatus": (UINT, (UINT, UINT)),
    "glNamedFramebufferRenderbuffer": (None, (UINT, UINT, UINT, UINT)),
    "glBlitFramebuffer": (None, (INT, INT, INT, INT, INT, INT, INT, INT, UINT, UINT)),
}


class GL:
    """The entry points this module calls, looked up once.

    glvnd's libOpenGL exports every core function and dispatches to the
    vendor of the context current on the thread; with a libGL that exports
    only the old ones, or with neither library installed, they come from the
    window system's get-proc-address (EGL's, then GLX's), whose functions
    dispatch the same way.
    """

    def __init__(self) -> None:
        self.library = load_first(("OpenGL", "libOpenGL.so.0"), ("GL", "libGL.so.1"))
        self.egl = load_first(("EGL", "libEGL.so.1"))
        self.glx = load_first(("GLX", "libGLX.so.0"))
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


def load_first(*candidates: Tuple[str, str]) -> Optional[ctypes.CDLL]:
    for short, soname in candidates:
        for name in (ctypes.util.find_library(short), soname):
            if name:
                try:
                    return ctypes.CDLL(name)
                except OSError:
                    pass
    return None


_gl: Optional[GL] = None


def current(purpose: str = "calling OpenGL") -> GL:
    global _gl
    if _gl is None:
        _gl = GL()
    gl = _gl
    # Without a current context glvnd dispatches every call to a no-op, and
    # glGetString answers NULL.
    if not gl.glGetString(GL_VERSION):
        raise RuntimeError(f"no current OpenGL context on this thread: make a context current before {purpose}")
    return gl


def loaded() -> Optional[GL]:
    """The entry points loaded so far, or None before the first use."""
    return _gl
