"""Run by test_readback for what needs an interpreter of its own: reading
without a current context, saving without Pillow, reading without PyOpenGL,
and reading a glfw window's framebuffer on an X display. Prints what the case
below says, one item a line.

    python3 readback.py without-context
    python3 readback.py without-pillow PATH
    python3 readback.py without-pyopengl
    python3 readback.py without-libopengl
    python3 readback.py glfw-window          (DISPLAY set)
"""

import contextlib
import sys

from hiding import hide_modules


def without_context():
    """The refusal of each reader before any context exists, then with a
    context that was released; then the shape read once it is current again."""
    import tessor

    for read in (tessor.read_pixels, tessor.read_depth, tessor.framebuffer_size):
        try:
            read()
        except RuntimeError as error:
            print(error)
    context = tessor.HeadlessContext(8, 8)
    context.release_current()
    try:
        tessor.read_pixels()
    except RuntimeError as error:
        print(error)
    context.make_current()
    print(tessor.read_pixels().shape)


def without_pillow(path):
    """The ImportError of saving a PNG to `path` when Pillow is missing."""
    hide_modules("PIL")
    import numpy as np

    import tessor

    try:
        tessor.save_png(np.zeros((2, 2, 4), np.uint8), path)
    except ImportError as error:
        print(error)


@contextlib.contextmanager
def green_picture():
    """A 16 × 8 headless context whose engine has drawn a green picture; gives
    the tessor package to read it with."""
    import tspy

    import tessor

    context = tessor.HeadlessContext(16, 8)
    engine = tspy.Engine()
    frame = tspy.Frame()
    frame.set_background_color(tspy.Vec3(0, 1, 0))
    engine.add_frame(frame)
    engine.resize(16, 8)
    engine.redraw()
    yield tessor
    del engine, frame
    context.destroy()


def without_pyopengl():
    """The shape and first pixel of a green picture read with PyOpenGL
    missing, and whether anything imported PyOpenGL after all."""
    hide_modules("OpenGL")
    with green_picture() as read:
        pixels = read.read_pixels()
        print(pixels.shape, pixels[0, 0].tolist(), "OpenGL" in sys.modules)


def without_libopengl():
    """A machine with only the EGL runtime: libOpenGL and libGL do not load, so
    every entry point comes from eglGetProcAddress. Prints the shape and first
    pixel of a green picture, and whether a GL library was used."""
    import ctypes
    import ctypes.util

    hidden = {"libOpenGL.so.0", "libGL.so.1", "OpenGL", "GL"}
    find_library, cdll_init = ctypes.util.find_library, ctypes.CDLL.__init__

    def find_unhidden(name):
        return None if name in hidden else find_library(name)

    def load_unhidden(self, name, *args, **kwargs):
        if name is not None and (name in hidden or any(str(name).startswith(h + ".") for h in hidden)):
            raise OSError(f"{name}: cannot open shared object file (hidden)")
        cdll_init(self, name, *args, **kwargs)

    ctypes.util.find_library = find_unhidden
    ctypes.CDLL.__init__ = load_unhidden
    import tessor._gl

    with green_picture() as read:
        pixels = read.read_pixels()
        print(pixels.shape, pixels[0, 0].tolist(), read.read_depth().shape, tessor._gl.loaded().library)


def glfw_window():
    """Sizes and the first pixel of a green, hidden, multisampled 120 × 90
    glfw window's picture (a GLX context), then the refusal of a read one row
    too tall."""
    import glfw
    import tspy

    import tessor

    assert glfw.init()
    for hint, value in ((glfw.VISIBLE, False), (glfw.CONTEXT_VERSION_MAJOR, 4), (glfw.CONTEXT_VERSION_MINOR, 5),
                        (glfw.OPENGL_PROFILE, glfw.OPENGL_CORE_PROFILE), (glfw.SAMPLES, 4)):
        glfw.window_hint(hint, value)
    window = glfw.create_window(120, 90, "read back", None, None)
    glfw.make_context_current(window)
    engine, frame = tspy.Engine(), tspy.Frame()
    frame.set_background_color(tspy.Vec3(0, 1, 0))
    engine.add_frame(frame)
    engine.resize(120, 90)
    engine.redraw()
    pixels = tessor.read_pixels()
    print(tessor.framebuffer_size(), pixels.shape, pixels[0, 0].tolist(), tessor.read_depth().shape)
    try:
        tessor.read_pixels(120, 91)
    except ValueError as error:
        print(error)
    glfw.terminate()


CASES = {"without-context": without_context, "without-pillow": without_pillow, "without-pyopengl": without_pyopengl,
         "without-libopengl": without_libopengl, "glfw-window": glfw_window}

if __name__ == "__main__":
    CASES[sys.argv[1]](*sys.argv[2:])
