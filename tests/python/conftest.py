"""Shared fixtures: one real headless OpenGL 4.5 context (Mesa llvmpipe through
EGL) and one Engine for the whole session, with the GL error state checked
after every test that uses them."""

import os
import subprocess
import sys
import textwrap

os.environ.setdefault("PYOPENGL_PLATFORM", "egl")

import numpy as np  # noqa: E402
import pytest  # noqa: E402

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
if ROOT not in sys.path:
    sys.path.insert(0, ROOT)

from tessor import HeadlessContext  # noqa: E402

SURFACE_SIZE = 64


def pytest_configure(config):
    config.addinivalue_line("markers", "gl_error_expected: the test provokes GL errors on purpose")
    config.addinivalue_line("markers", "slow: builds or installs a package; part of the normal run, "
                                       "deselect with -m 'not slow'")


@pytest.fixture(scope="session")
def gl_context():
    context = HeadlessContext(SURFACE_SIZE, SURFACE_SIZE)
    yield context
    context.destroy()


@pytest.fixture(scope="session")
def engine(gl_context):
    import tspy

    return tspy.Engine()


def _drain_gl_errors(GL):
    errors = []
    while True:
        error = GL.glGetError()
        if error == GL.GL_NO_ERROR:
            return errors
        errors.append(hex(error))


@pytest.fixture
def gl(request, engine, gl_context):
    """The OpenGL module on a current context in a known state; fails the test
    if it leaves a GL error behind (unless marked gl_error_expected)."""
    from OpenGL import GL

    gl_context.make_current()
    _drain_gl_errors(GL)
    GL.glViewport(0, 0, SURFACE_SIZE, SURFACE_SIZE)
    GL.glClearColor(0.0, 0.0, 0.0, 1.0)
    GL.glUseProgram(0)
    GL.glBindVertexArray(0)
    GL.glBindBuffer(GL.GL_ARRAY_BUFFER, 0)
    GL.glDisable(GL.GL_DEPTH_TEST)
    GL.glPolygonMode(GL.GL_FRONT_AND_BACK, GL.GL_FILL)
    GL.glClear(GL.GL_COLOR_BUFFER_BIT | GL.GL_DEPTH_BUFFER_BIT)
    yield GL
    errors = _drain_gl_errors(GL)
    if request.node.get_closest_marker("gl_error_expected") is None:
        assert errors == [], f"GL errors left behind: {errors}"


def read_pixels(GL, x=0, y=0, width=SURFACE_SIZE, height=SURFACE_SIZE):
    """RGBA bytes as an array indexed [row from the bottom, column, channel]."""
    GL.glPixelStorei(GL.GL_PACK_ALIGNMENT, 1)
    data = GL.glReadPixels(x, y, width, height, GL.GL_RGBA, GL.GL_UNSIGNED_BYTE)
    return np.frombuffer(data, dtype=np.uint8).reshape(height, width, 4)


def get_int(GL, name):
    return int(GL.glGetIntegerv(name))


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
    one is), with the repository first on the import path, updated by `env`."""
    full_env = dict(os.environ)
    full_env["PYTHONPATH"] = ROOT + os.pathsep + full_env.get("PYTHONPATH", "")
    if env:
        full_env.update(env)
    return full_env


def run_python(code, timeout=120, env=None):
    """Runs code in a fresh interpreter (so a crash shows as a failure, not as a
    dead test run); returns the completed process."""
    return subprocess.run([sys.executable, "-c", textwrap.dedent(code)], capture_output=True, text=True,
                          timeout=timeout, env=python_env(env))
