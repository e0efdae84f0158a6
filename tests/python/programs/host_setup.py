"""What the child programs hostile_host.py and contexts.py share: their
contexts' size, the vertex shader of their full-window quads and the callback
that sets those quads' "gain", reading the picture and the GL errors, the
outcome of a call, and running the case named on the command line.

Imported before anything touches OpenGL, so that PyOpenGL takes EGL."""

import gc
import json
import os
import sys

os.environ.setdefault("PYOPENGL_PLATFORM", "egl")

import tspy  # noqa: E402
from OpenGL import GL  # noqa: E402
from tessor import HeadlessContext  # noqa: E402

# Width and height of every context the programs make; pixel() reads its centre.
SIZE = 16

V = tspy.Vec3
K = tspy.Shader.ShaderType
VERTEX = ("#version 420\nlayout ( location = 0 ) in vec3 pos;\nlayout ( location = 3 ) in vec3 col;\n"
          "out vec3 out_col;\nvoid main() { out_col = col; gl_Position = vec4(pos, 1.0); }\n")
# The four corners of the window in clip space, counter-clockwise.
CORNERS = [V(-1, -1, 0), V(1, -1, 0), V(1, 1, 0), V(-1, 1, 0)]


def new_context(share_with=None):
    """A current headless context of SIZE x SIZE, sharing objects with the
    context `share_with` if one is given."""
    return HeadlessContext(SIZE, SIZE, share_with=share_with)


def set_gain(program):
    program.uniform_variable("gain").set(1.0)


def pixel():
    """RGBA of the pixel at the centre of the current context's surface."""
    return [int(v) for v in GL.glReadPixels(SIZE // 2, SIZE // 2, 1, 1, GL.GL_RGBA, GL.GL_UNSIGNED_BYTE)]


def gl_errors():
    """The errors the current context has pending (which clears them)."""
    errors = []
    while (error := GL.glGetError()) != GL.GL_NO_ERROR:
        errors.append(int(error))
    return errors


def drop(holder):
    """Empties the list `holder` and collects, so that what only it held goes now."""
    holder.clear()
    gc.collect()


def outcome(operation):
    """["returned", repr of the value] or [exception type name, message]:
    what calling `operation` came to, in JSON terms."""
    try:
        return ["returned", repr(operation())]
    except BaseException as error:
        return [type(error).__name__, str(error)]


def report(results):
    """Prints `results` as the JSON line the test reads."""
    print(json.dumps(results))


def run_case(cases):
    """Makes the first context and runs the case sys.argv[1] names in `cases`
    with it and the remaining arguments."""
    name, *args = sys.argv[1:]
    context = new_context()
    cases[name](context, *args)
