"""Small read-only probes of GL objects that the engine keeps to itself: its
Python classes expose no GL names, so the names are read back from the bindings
the engine makes."""

import contextlib
import gc

import numpy as np

from helpers import get_int


def buffer_names(GL, buffer):
    """(vertex array, vertex buffer, element buffer) of a tspy.Buffer, read
    through its own bind and unbind."""
    buffer.bind()
    names = (get_int(GL, GL.GL_VERTEX_ARRAY_BINDING), get_int(GL, GL.GL_ARRAY_BUFFER_BINDING),
             get_int(GL, GL.GL_ELEMENT_ARRAY_BUFFER_BINDING))
    buffer.unbind()
    return names


def buffer_bytes(GL, name):
    """The whole data store of buffer object `name`, without touching the
    bindings the engine uses (GL_COPY_READ_BUFFER is the engine's no target)."""
    GL.glBindBuffer(GL.GL_COPY_READ_BUFFER, name)
    try:
        size = int(GL.glGetBufferParameteriv(GL.GL_COPY_READ_BUFFER, GL.GL_BUFFER_SIZE))
        if size == 0:
            return b""
        return np.asarray(GL.glGetBufferSubData(GL.GL_COPY_READ_BUFFER, 0, size), dtype=np.uint8).tobytes()
    finally:
        GL.glBindBuffer(GL.GL_COPY_READ_BUFFER, 0)


def floats(*values):
    return np.array(values, dtype=np.float32).tobytes()


def uints(*values):
    return np.array(values, dtype=np.uint32).tobytes()


def live_names(is_object, below):
    """Every GL name under `below` for which is_object (glIsShader, glIsProgram,
    glIsBuffer, ...) answers true."""
    return {name for name in range(1, below) if is_object(name)}


def _newest_name(GL, kind):
    """A name at least as new as any the context has handed out (the driver's
    names grow), taken and given back at once."""
    if kind == "buffer":
        name = int(GL.glGenBuffers(1))
        GL.glDeleteBuffers(1, [name])
    elif kind == "shader":
        name = GL.glCreateShader(GL.GL_VERTEX_SHADER)
        GL.glDeleteShader(name)
    else:
        name = GL.glCreateProgram()
        GL.glDeleteProgram(name)
    return int(name)


@contextlib.contextmanager
def no_new_objects(GL, kind):
    """Fails if the block leaves a GL object of `kind` ("buffer", "shader",
    "program") behind. Only new names count: objects of earlier tests may go
    meanwhile, whenever Python collects their wrappers."""
    is_object = {"buffer": GL.glIsBuffer, "shader": GL.glIsShader, "program": GL.glIsProgram}[kind]
    before = live_names(is_object, _newest_name(GL, kind) + 64)
    yield
    assert live_names(is_object, _newest_name(GL, kind) + 64) - before == set()


def collect():
    """Python wrappers let go of their engine objects at once on CPython; the
    collection only makes that independent of stray reference cycles."""
    gc.collect()
