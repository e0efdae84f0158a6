"""A headless OpenGL 4.5 context from EGL on Mesa's surfaceless platform.

The context renders into a pbuffer surface, so a default framebuffer exists
and no display server is needed. Only ctypes and the system's libEGL are used.
"""

import ctypes
import ctypes.util
import weakref
from types import TracebackType
from typing import Optional, Type

EGL_PLATFORM_SURFACELESS_MESA = 0x31DD
EGL_NONE = 0x3038
EGL_SURFACE_TYPE = 0x3033
EGL_PBUFFER_BIT = 0x0001
EGL_RENDERABLE_TYPE = 0x3040
EGL_OPENGL_BIT = 0x0008
EGL_RED_SIZE = 0x3024
EGL_GREEN_SIZE = 0x3023
EGL_BLUE_SIZE = 0x3022
EGL_ALPHA_SIZE = 0x3021
EGL_DEPTH_SIZE = 0x3025
EGL_WIDTH = 0x3057
EGL_HEIGHT = 0x3056
EGL_OPENGL_API = 0x30A2
EGL_CONTEXT_MAJOR_VERSION = 0x3098
EGL_CONTEXT_MINOR_VERSION = 0x30FB
EGL_CONTEXT_OPENGL_PROFILE_MASK = 0x30FD
EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT = 0x00000001
EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT = 0x00000002


class EGLError(RuntimeError):
    pass


def _load_egl() -> ctypes.CDLL:
    name = ctypes.util.find_library("EGL") or "libEGL.so.1"
    try:
        egl = ctypes.CDLL(name)
    except OSError as error:
        raise EGLError(f"cannot load libEGL ({error}); a headless context needs EGL and Mesa's drivers, "
                       "on Debian: apt-get install libegl1 libegl-mesa0 libgl1-mesa-dri") from None
    vp = ctypes.c_void_p
    egl.eglGetProcAddress.restype = vp
    egl.eglGetProcAddress.argtypes = [ctypes.c_char_p]
    egl.eglInitialize.argtypes = [vp, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
    egl.eglChooseConfig.argtypes = [vp, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(vp), ctypes.c_int,
                                    ctypes.POINTER(ctypes.c_int)]
    egl.eglCreatePbufferSurface.restype = vp
    egl.eglCreatePbufferSurface.argtypes = [vp, vp, ctypes.POINTER(ctypes.c_int)]
    egl.eglBindAPI.argtypes = [ctypes.c_uint]
    egl.eglCreateContext.restype = vp
    egl.eglCreateContext.argtypes = [vp, vp, vp, ctypes.POINTER(ctypes.c_int)]
    egl.eglMakeCurrent.argtypes = [vp, vp, vp, vp]
    egl.eglDestroyContext.argtypes = [vp, vp]
    egl.eglDestroySurface.argtypes = [vp, vp]
    egl.eglTerminate.argtypes = [vp]
    egl.eglGetError.restype = ctypes.c_int
    egl.eglGetCurrentContext.restype = vp
    return egl


def _attribs(*pairs: int) -> "ctypes.Array[ctypes.c_int]":
    values = list(pairs) + [EGL_NONE]
    return (ctypes.c_int * len(values))(*values)


class HeadlessContext:
    """An EGL pbuffer context of `width` × `height` pixels, current once made.

    With `share_with`, the new context shares its GL objects with that one (and
    with every context sharing with it), and the engine is told so: EGL cannot
    say which contexts share, and the engine refuses another context's objects."""

    # Every context made here, for current(); a destroyed one answers no longer.
    _made: "weakref.WeakSet[HeadlessContext]" = weakref.WeakSet()

    def __init__(self, width: int = 64, height: int = 64, core: bool = True,
                 share_with: Optional["HeadlessContext"] = None) -> None:
        shared_context: Optional[int] = share_with.context if share_with is not None else None
        if share_with is not None and not shared_context:
            raise EGLError("cannot share objects with a destroyed context")
        self.width, self.height = width, height
        egl = self._egl = _load_egl()
        get_platform_display = ctypes.CFUNCTYPE(ctypes.c_void_p, ctypes.c_uint, ctypes.c_void_p,
                                                ctypes.c_void_p)(egl.eglGetProcAddress(b"eglGetPlatformDisplayEXT"))
        self.display = get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, None, None)
        if not self.display:
            raise EGLError("no EGL display on the surfaceless platform")
        major, minor = ctypes.c_int(), ctypes.c_int()
        if not egl.eglInitialize(self.display, ctypes.byref(major), ctypes.byref(minor)):
            raise EGLError(f"eglInitialize failed: 0x{egl.eglGetError():x}")
        config = ctypes.c_void_p()
        count = ctypes.c_int()
        wanted = _attribs(EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                          EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
                          EGL_DEPTH_SIZE, 24)
        if not egl.eglChooseConfig(self.display, wanted, ctypes.byref(config), 1, ctypes.byref(count)) \
                or count.value < 1:
            raise EGLError("no EGL config with a pbuffer, RGBA8 and a depth buffer")
        self.surface = egl.eglCreatePbufferSurface(self.display, config, _attribs(EGL_WIDTH, width,
                                                                                  EGL_HEIGHT, height))
        if not self.surface:
            raise EGLError(f"eglCreatePbufferSurface failed: 0x{egl.eglGetError():x}")
        egl.eglBindAPI(EGL_OPENGL_API)
        profile = EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT if core else EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT
        self.context: Optional[int] = egl.eglCreateContext(
            self.display, config, shared_context, _attribs(EGL_CONTEXT_MAJOR_VERSION, 4, EGL_CONTEXT_MINOR_VERSION, 5,
                                                           EGL_CONTEXT_OPENGL_PROFILE_MASK, profile))
        if not self.context:
            raise EGLError(f"eglCreateContext (OpenGL 4.5) failed: 0x{egl.eglGetError():x}")
        if shared_context is not None:
            import tspy

            tspy.Engine.share_contexts(shared_context, self.context)
        self.make_current()
        HeadlessContext._made.add(self)

    @classmethod
    def current(cls) -> Optional["HeadlessContext"]:
        """The HeadlessContext current on this thread, or None (no context, or
        one made otherwise, as a window's)."""
        return next((made for made in list(cls._made) if made.context and made.is_current()), None)

    def make_current(self) -> None:
        if not self._egl.eglMakeCurrent(self.display, self.surface, self.surface, self.context):
            raise EGLError(f"eglMakeCurrent failed: 0x{self._egl.eglGetError():x}")

    def release_current(self) -> None:
        self._egl.eglMakeCurrent(self.display, None, None, None)

    def is_current(self) -> bool:
        return bool(self._egl.eglGetCurrentContext() == self.context)

    def destroy(self) -> None:
        if self.context:
            self.release_current()
            self._egl.eglDestroyContext(self.display, self.context)
            self._egl.eglDestroySurface(self.display, self.surface)
            self.context = self.surface = None

    def __enter__(self) -> "HeadlessContext":
        return self

    def __exit__(self, exc_type: Optional[Type[BaseException]], exc: Optional[BaseException],
                 traceback: Optional[TracebackType]) -> None:
        self.destroy()
