"""Shared fixtures: one real headless OpenGL 4.5 context (Mesa llvmpipe through
EGL) and one Engine for the whole session, with the GL error state checked
after every test that uses them; and an X server (Xvfb) for the tests that
open windows."""

import os
import shutil
import subprocess
import sys
import tempfile

os.environ.setdefault("PYOPENGL_PLATFORM", "egl")

import pytest  # noqa: E402

from helpers import ROOT, SET_PATHS, SURFACE_SIZE, tool_env  # noqa: E402

if ROOT not in sys.path:
    sys.path.insert(0, ROOT)

from tessor import HeadlessContext  # noqa: E402


@pytest.fixture(scope="session")
def gl_context():
    context = HeadlessContext(SURFACE_SIZE, SURFACE_SIZE)
    yield context
    context.destroy()


@pytest.fixture(scope="session")
def engine(gl_context):
    import tspy

    return tspy.Engine()


@pytest.fixture
def program(gl):
    """A new default program (tspy.ShaderProg.create_default) for each test.
    A module whose tests share a program, or draw with one of their own,
    defines its own `program`."""
    import tspy

    return tspy.ShaderProg.create_default()


@pytest.fixture(params=list(SET_PATHS))
def set_uniform(request):
    """Calls `set` on a uniform variable through one of helpers.SET_PATHS."""
    return SET_PATHS[request.param]


@pytest.fixture(scope="module")
def clip_program(gl_context, engine):
    """A program that draws its positions as clip coordinates in their vertex
    colours (render_helpers.clip_space_program), one per test module."""
    from render_helpers import clip_space_program

    return clip_space_program()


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


@pytest.fixture
def no_automatic_collection():
    """Only the test's own gc.collect() may collect, so 'alive before' is certain."""
    import gc

    gc.collect()
    gc.disable()
    yield
    gc.enable()


@pytest.fixture(scope="module")
def display():
    """The name of an X display served by an Xvfb started for one test module.
    Children reach it through helpers.x_env(display)."""
    xvfb = shutil.which("Xvfb")
    assert xvfb, "Xvfb is missing: run scripts/setup.sh"
    read_end, write_end = os.pipe()
    # The server's messages go to a file, not a pipe: nobody reads them while
    # the tests run, and a full pipe would stall the server.
    with tempfile.TemporaryFile() as messages:
        server = subprocess.Popen([xvfb, "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten",
                                   "tcp"], pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=messages,
                                  env=tool_env())
        os.close(write_end)
        with os.fdopen(read_end) as announced:
            number = announced.readline().strip()  # written once the server accepts clients
        if not number.isdigit():
            server.kill()
            server.wait(timeout=30)
            messages.seek(0)
            pytest.fail("Xvfb could not start: " + messages.read().decode(errors="replace")[-500:])
        yield ":" + number
        server.terminate()
        server.wait(timeout=30)
