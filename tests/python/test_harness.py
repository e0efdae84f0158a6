"""The headless GL harness itself: a real Mesa context that renders."""

import pytest

from helpers import read_pixels, run_program


def test_context_is_real_opengl_4_5(gl):
    assert gl.glGetString(gl.GL_VERSION).startswith(b"4.5")
    assert b"llvmpipe" in gl.glGetString(gl.GL_RENDERER)


@pytest.mark.parametrize("color", [(1.0, 0.0, 0.0), (0.0, 0.5, 1.0)])
def test_clear_color_reads_back(gl, color):
    gl.glClearColor(*color, 1.0)
    gl.glClear(gl.GL_COLOR_BUFFER_BIT)
    pixels = read_pixels(gl)
    expected = [round(c * 255) for c in color] + [255]
    assert (abs(pixels.astype(int) - expected) <= 1).all()


def test_engine_without_current_context_raises():
    result = run_program("engine_without_context")
    assert result.returncode == 0, result.stderr
    assert result.stdout.startswith("RuntimeError: OpenGL is not available: a current OpenGL context is needed")
