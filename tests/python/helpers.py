"""What test modules share besides fixtures: paths, the surface size of the
shared context, GL read-backs, the camera's matrices worked out independently of
the engine, and running child programs (tests/python/programs) in a fresh
interpreter, on an X display or without one."""

import json
import math
import os
import re
import subprocess
import sys

import numpy as np

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
HERE = os.path.dirname(os.path.abspath(__file__))

# Width and height of the shared headless context's surface.
SURFACE_SIZE = 64


def read_pixels(GL, x=0, y=0, width=SURFACE_SIZE, height=SURFACE_SIZE):
    """RGBA bytes as an array indexed [row from the bottom, column, channel]."""
    GL.glPixelStorei(GL.GL_PACK_ALIGNMENT, 1)
    data = GL.glReadPixels(x, y, width, height, GL.GL_RGBA, GL.GL_UNSIGNED_BYTE)
    return np.frombuffer(data, dtype=np.uint8).reshape(height, width, 4)


def components(v):
    """The x, y and z of a tspy.Vec3 as a tuple of Python floats."""
    return (v.x, v.y, v.z)


def get_int(GL, name):
    return int(GL.glGetIntegerv(name))


def bindings(GL):
    """The GL names of what is bound for drawing: program, vertex array, array
    and element buffer."""
    return {"program": get_int(GL, GL.GL_CURRENT_PROGRAM),
            "vertex array": get_int(GL, GL.GL_VERTEX_ARRAY_BINDING),
            "array buffer": get_int(GL, GL.GL_ARRAY_BUFFER_BINDING),
            "element buffer": get_int(GL, GL.GL_ELEMENT_ARRAY_BUFFER_BINDING)}


def program_name(GL, program):
    """The GL name of a tspy.ShaderProg, read through its own bind and unbind
    (the Python classes expose no GL names)."""
    program.bind()
    name = get_int(GL, GL.GL_CURRENT_PROGRAM)
    program.unbind()
    return name


# The camera's matrices as the engine documents them (a 20-unit field of view
# passed to tan as radians, near 0.1, far 100), in float64 and row-major: they
# act on column vectors.
FIELD_OF_VIEW = 20.0
NEAR = 0.1
FAR = 100.0


def perspective(width, height):
    t = math.tan(FIELD_OF_VIEW * 0.5)
    m = np.zeros((4, 4))
    m[0, 0] = 1.0 / (width / height * t)
    m[1, 1] = 1.0 / t
    m[2, 2] = -(FAR + NEAR) / (FAR - NEAR)
    m[3, 2] = -1.0
    m[2, 3] = -(2.0 * FAR * NEAR) / (FAR - NEAR)
    return m


def look_at(eye, center, up):
    eye, center, up = (np.asarray(a, dtype=np.float64) for a in (eye, center, up))
    f = center - eye
    f /= np.linalg.norm(f)
    s = np.cross(f, up)
    s /= np.linalg.norm(s)
    u = np.cross(s, f)
    m = np.identity(4)
    m[0, :3], m[1, :3], m[2, :3] = s, u, -f
    m[0, 3], m[1, 3], m[2, 3] = -s @ eye, -u @ eye, f @ eye
    return m


def mvp(position, look_at_point, up, width, height):
    """The model-view-projection matrix of a camera at `position` looking at
    `look_at_point` (3-sequences) on a width x height surface."""
    return perspective(width, height) @ look_at(position, look_at_point, up)


# What scripts/sanitize.sh sets so that an interpreter runs with the sanitizer
# runtime. A child interpreter inherits them and runs sanitized too; other
# programs (compilers, pip, an X server) are not built for that runtime and get
# tool_env() instead.
SANITIZER_VARIABLES = ("LD_PRELOAD", "ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "PYTHONMALLOC")


def tool_env(env=None):
    """`env` (by default this process's environment) without the sanitizer variables."""
    return {key: value for key, value in (os.environ if env is None else env).items()
            if key not in SANITIZER_VARIABLES}


def python_env(env=None):
    """The environment of a child interpreter: this one's (sanitized when this
    one is), with the repository and the test helpers first on the import path,
    updated by `env`, where None takes a variable out."""
    full_env = dict(os.environ)
    full_env["PYTHONPATH"] = os.pathsep.join([ROOT, HERE, full_env.get("PYTHONPATH", "")])
    if env:
        full_env.update(env)
    return {key: value for key, value in full_env.items() if value is not None}


EXAMPLES = os.path.join(ROOT, "examples")


def x_env(display, env=None):
    """What python_env needs to give a child interpreter that opens windows on
    the X server at `display` (None: no display at all): GLX contexts, as glfw,
    SDL and Qt make them on X, no Wayland to prefer over X, and the examples
    importable; updated by `env`."""
    x = {"DISPLAY": display, "WAYLAND_DISPLAY": None, "PYOPENGL_PLATFORM": "glx",
         "PYTHONPATH": os.pathsep.join([ROOT, EXAMPLES, HERE, os.environ.get("PYTHONPATH", "")])}
    x.update(env or {})
    return x


PROGRAMS = os.path.join(HERE, "programs")


def run_program(name, *args, timeout=120, env=None, cwd=None):
    """Runs the child program tests/python/programs/`name`.py with `args` in a
    fresh interpreter (so a crash shows as a failure, not as a dead test run),
    in the environment python_env(`env`) and the directory `cwd`; returns the
    completed process."""
    return _run_script(os.path.join(PROGRAMS, name + ".py"), args, timeout, env, cwd)


def run_example(name, *args, timeout=300, env=None, cwd=None):
    """Runs examples/`name`.py as run_program runs a child program."""
    return _run_script(os.path.join(EXAMPLES, name + ".py"), args, timeout, env, cwd)


def _run_script(path, args, timeout, env, cwd):
    return subprocess.run([sys.executable, path, *map(str, args)], capture_output=True, text=True, timeout=timeout,
                          env=python_env(env), cwd=cwd)


def program_report(name, *args, quiet=False, **options):
    """Runs the child program `name` with `args` as run_program does (`options`
    are its keywords), requires it to end with status 0 (and, if `quiet`, with
    nothing on stderr) and returns the JSON it printed on its last line."""
    result = run_program(name, *args, **options)
    if quiet:
        assert (result.returncode, result.stderr) == (0, "")
    else:
        assert result.returncode == 0, result.stdout + result.stderr
    return json.loads(result.stdout.splitlines()[-1])


# The two ways into the overloads of UniformVariable.set: the class's `set`,
# which takes a Mat4 or a numpy matrix straight to the overload that takes it,
# and pybind11's function of the overloads, which that entry hands everything
# else to (it is the entry's __self__). A value case run through both shows the
# shortcut reaching the overload, and the error, that pybind11 reaches.
SET_PATHS = {
    "set": lambda variable, *args: variable.set(*args),
    "overloads": lambda variable, *args: type(variable).set.__self__(variable, *args),
}


# A GL, window-system or GL loader library, by the start of its file name.
GL_LIBRARY = re.compile(r"lib(GL|GLX|EGL|OpenGL|GLEW|GLESv\d)\b")


def needed_libraries(path):
    """The libraries the ELF file at `path` names as needed (readelf -d)."""
    result = subprocess.run(["readelf", "-d", str(path)], capture_output=True, text=True, env=tool_env(), check=True)
    return re.findall(r"\(NEEDED\)\s+Shared library: \[(.+)\]", result.stdout)


# A unit cube from (0, 0, 0) to (1, 1, 1) whose six sides have four vertices
# each (no side shares one with another): each side's outward normal and its
# corners, counter-clockwise seen from outside.
CUBE_SIDES = [((0, 0, -1), [(0, 0, 0), (0, 1, 0), (1, 1, 0), (1, 0, 0)]),
              ((0, 0, 1), [(0, 0, 1), (1, 0, 1), (1, 1, 1), (0, 1, 1)]),
              ((0, -1, 0), [(0, 0, 0), (1, 0, 0), (1, 0, 1), (0, 0, 1)]),
              ((0, 1, 0), [(0, 1, 0), (0, 1, 1), (1, 1, 1), (1, 1, 0)]),
              ((-1, 0, 0), [(0, 0, 0), (0, 0, 1), (0, 1, 1), (0, 1, 0)]),
              ((1, 0, 0), [(1, 0, 0), (1, 1, 0), (1, 1, 1), (1, 0, 1)])]


def cube_mesh(offset=(0.0, 0.0, 0.0)):
    """CUBE_SIDES as (24, 3) float64 positions moved by `offset` and 12 triangles."""
    positions = np.array([corner for _, corners in CUBE_SIDES for corner in corners], dtype=np.float64) + offset
    faces = [(4 * side + a, 4 * side + b, 4 * side + c) for side in range(6) for a, b, c in ((0, 1, 2), (0, 2, 3))]
    return positions, faces


def write_obj(path, positions, faces):
    """An OBJ file of positions and triangles only (no normals, no texture coordinates)."""
    lines = [f"v {x} {y} {z}" for x, y, z in positions] + [f"f {a + 1} {b + 1} {c + 1}" for a, b, c in faces]
    path.write_text("\n".join(lines) + "\n")
    return path
