"""Accounts of what create-and-drop cycles leave behind: GL objects, C heap and
Python heap, and Python references. Shared by tests/python/test_lifetime.py and
benchmarks/lifetime.py, so it imports nothing of the test set-up.

GL objects are counted by name. The driver hands names out in ascending order
without reusing them (Mesa does), so every name given out between two probes
taken before and after some work belongs to that work, and after the work has
dropped everything none of those names may still denote an object. The GL is
reached through ctypes: the long runs check millions of names.
"""

import ctypes
import ctypes.util
import gc
import sys
import tracemalloc

GL_NO_ERROR = 0
GL_VERTEX_SHADER = 0x8B31
GL_COPY_READ_BUFFER = 0x8F36
GL_COPY_READ_BUFFER_BINDING = 0x8F36
GL_VERTEX_ARRAY_BINDING = 0x85B5

GL_TEXTURE_2D = 0x0DE1
GL_TEXTURE_BINDING_2D = 0x8069

# The name spaces the engine takes names from; shaders and programs share one.
BUFFERS, VERTEX_ARRAYS, SHADERS_AND_PROGRAMS, TEXTURES = "buffers", "vertex arrays", "shaders and programs", "textures"
NAME_SPACES = (BUFFERS, VERTEX_ARRAYS, SHADERS_AND_PROGRAMS, TEXTURES)


def _load_gl():
    gl = ctypes.CDLL(ctypes.util.find_library("OpenGL") or ctypes.util.find_library("GL") or "libGL.so.1")
    uint, enum, boolean = ctypes.c_uint, ctypes.c_uint, ctypes.c_ubyte
    signatures = {
        "glGetError": (enum, []),
        "glFinish": (None, []),
        "glGetIntegerv": (None, [enum, ctypes.POINTER(ctypes.c_int)]),
        "glGenBuffers": (None, [ctypes.c_int, ctypes.POINTER(uint)]),
        "glDeleteBuffers": (None, [ctypes.c_int, ctypes.POINTER(uint)]),
        "glBindBuffer": (None, [enum, uint]),
        "glIsBuffer": (boolean, [uint]),
        "glGenVertexArrays": (None, [ctypes.c_int, ctypes.POINTER(uint)]),
        "glDeleteVertexArrays": (None, [ctypes.c_int, ctypes.POINTER(uint)]),
        "glBindVertexArray": (None, [uint]),
        "glIsVertexArray": (boolean, [uint]),
        "glCreateShader": (uint, [enum]),
        "glDeleteShader": (None, [uint]),
        "glIsShader": (boolean, [uint]),
        "glIsProgram": (boolean, [uint]),
        "glGenTextures": (None, [ctypes.c_int, ctypes.POINTER(uint)]),
        "glDeleteTextures": (None, [ctypes.c_int, ctypes.POINTER(uint)]),
        "glBindTexture": (None, [enum, uint]),
        "glIsTexture": (boolean, [uint]),
    }
    for name, (restype, argtypes) in signatures.items():
        function = getattr(gl, name)
        function.restype, function.argtypes = restype, argtypes
    return gl


_gl = None


def gl_library():
    global _gl
    if _gl is None:
        _gl = _load_gl()
    return _gl


def _pending_errors(gl):
    errors = []
    while True:
        error = gl.glGetError()
        if error == GL_NO_ERROR:
            return errors
        errors.append(hex(error))


def _binding(gl, pname):
    value = ctypes.c_int()
    gl.glGetIntegerv(pname, ctypes.byref(value))
    return value.value


def _newest_names(gl):
    """A fresh name from each name space, given back at once."""
    name = ctypes.c_uint()
    gl.glGenBuffers(1, ctypes.byref(name))
    gl.glDeleteBuffers(1, ctypes.byref(name))
    buffer = name.value
    gl.glGenVertexArrays(1, ctypes.byref(name))
    gl.glDeleteVertexArrays(1, ctypes.byref(name))
    vertex_array = name.value
    shader = gl.glCreateShader(GL_VERTEX_SHADER)
    gl.glDeleteShader(shader)
    gl.glGenTextures(1, ctypes.byref(name))
    gl.glDeleteTextures(1, ctypes.byref(name))
    texture = name.value
    return {BUFFERS: buffer, VERTEX_ARRAYS: vertex_array, SHADERS_AND_PROGRAMS: shader, TEXTURES: texture}


def _live(gl, space, names):
    """The names that still denote an object. Buffers and vertex arrays that were
    generated but never bound answer false to glIs*, so a name that glIs* denies
    is bound as well: binding a name that was never handed out, or was deleted,
    is an error in a core context; binding one still reserved is not."""
    if space == SHADERS_AND_PROGRAMS:
        return [name for name in names if gl.glIsShader(name) or gl.glIsProgram(name)]
    if space == BUFFERS:
        is_object, saved = gl.glIsBuffer, _binding(gl, GL_COPY_READ_BUFFER_BINDING)

        def bind(name):
            gl.glBindBuffer(GL_COPY_READ_BUFFER, name)
    elif space == TEXTURES:
        is_object, saved = gl.glIsTexture, _binding(gl, GL_TEXTURE_BINDING_2D)

        def bind(name):
            gl.glBindTexture(GL_TEXTURE_2D, name)
    else:
        is_object, saved = gl.glIsVertexArray, _binding(gl, GL_VERTEX_ARRAY_BINDING)
        bind = gl.glBindVertexArray
    live = []
    for name in names:
        if is_object(name):
            live.append(name)
            continue
        bind(name)
        if gl.glGetError() == GL_NO_ERROR:
            live.append(name)
    bind(saved)
    return live


class GLNameWindow:
    """The GL names handed out between construction and close(): how many were
    created in each name space, and which of them are still objects. Needs the
    context current at both ends and no GL error pending at the start."""

    def __init__(self):
        self._gl = gl_library()
        errors = _pending_errors(self._gl)
        if errors:
            raise RuntimeError(f"GL errors were pending before the count began: {errors}")
        self._first = _newest_names(self._gl)
        self._last = None

    def close(self):
        self._last = _newest_names(self._gl)
        return self

    def created(self):
        return {space: self._last[space] - self._first[space] - 1 for space in NAME_SPACES}

    def live(self):
        """{name space: [names still objects]}, only the spaces with any; also
        the GL errors the work left pending (under "errors"), as those are drained."""
        gl = self._gl
        errors = _pending_errors(gl)
        result = {}
        for space in NAME_SPACES:
            names = _live(gl, space, range(self._first[space] + 1, self._last[space]))
            if names:
                result[space] = names
        if errors:
            result["errors"] = errors
        return result


# ---------------------------------------------------------------- memory

class _Mallinfo2(ctypes.Structure):
    _fields_ = [(name, ctypes.c_size_t) for name in ("arena", "ordblks", "smblks", "hblks", "hblkhd", "usmblks",
                                                      "fsmblks", "uordblks", "fordblks", "keepcost")]


_libc = ctypes.CDLL(ctypes.util.find_library("c") or "libc.so.6")
_libc.mallinfo2.restype = _Mallinfo2
_libc.mallinfo2.argtypes = []


def c_heap_bytes():
    """Bytes the C allocator has handed out and not had back (all arenas, mapped
    blocks included), less what tracemalloc keeps for its own bookkeeping."""
    info = _libc.mallinfo2()
    own = tracemalloc.get_tracemalloc_memory() if tracemalloc.is_tracing() else 0
    return info.uordblks + info.hblkhd - own


def python_heap_bytes():
    """Bytes of live Python allocations (tracemalloc must be tracing)."""
    return tracemalloc.get_traced_memory()[0]


def resident_bytes():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * _page_size


_page_size = ctypes.CDLL(None).getpagesize()


# ---------------------------------------------------------------- Python references

_SNAPSHOT_PARTS = ("classes", "objects by type", "watched")


class PythonSnapshot(tuple):
    """(classes, objects by type, watched): plain dicts of numbers, which the
    collector does not track, in a tuple type that the counts leave out, so a
    snapshot does not count itself in the next one."""


def python_snapshot(module, watched):
    """References to each class of `module` (a heap type is referenced by each
    of its instances), the count of GC-tracked objects by type, and the
    reference count of each watched object."""
    gc.collect()
    # Before the walk over every GC-tracked object, whose loop variable keeps
    # the last one it met (a watched object, at times) referenced.
    counts = {label: sys.getrefcount(item) for label, item in watched.items()}
    classes = {}
    for name, value in vars(module).items():
        if isinstance(value, type):
            classes[name] = sys.getrefcount(value)
            for inner_name, inner in vars(value).items():
                if isinstance(inner, type):
                    classes[f"{name}.{inner_name}"] = sys.getrefcount(inner)
    by_type = {}
    for item in gc.get_objects():
        if type(item) is PythonSnapshot:
            continue
        name = type(item).__qualname__
        by_type[name] = by_type.get(name, 0) + 1
    return PythonSnapshot((classes, by_type, counts))


def python_changes(before, after):
    """{part: {key: change}} for what differs between two snapshots."""
    changes = {}
    for part, old, new in zip(_SNAPSHOT_PARTS, before, after):
        delta = {key: new.get(key, 0) - old.get(key, 0) for key in sorted(set(old) | set(new))}
        delta = {key: value for key, value in delta.items() if value}
        if delta:
            changes[part] = delta
    return changes
