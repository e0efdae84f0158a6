"""Shared fixtures: one real headless OpenGL 4.5 context (Mesa llvmpipe through
EGL) and one Engine for the whole session, with the GL error state checked
after every test that uses them."""

import os
import sys

os.environ.setdefault("PYOPENGL_PLATFORM", "egl")

import pytest  # noqa: E402

from helpers import ROOT, SURFACE_SIZE  # noqa: E402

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
