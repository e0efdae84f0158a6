"""Buffers, shaders and programs refuse with RuntimeError, and never call
through an unloaded GL entry point, when no Engine has loaded them: with no
context at all, and with a current context that no Engine has seen."""

import json

import pytest

from helpers import run_program

NOT_LOADED = ("OpenGL is not available: a current OpenGL context is needed, and an Engine must be constructed "
              "while it is current")
NO_SHADERS = "All shaders not initialized. Exception from shader program creation."

# What each operation of programs/gpu_without_gl.py must raise.
REFUSALS = [
    pytest.param("Buffer(vertices)", NOT_LOADED, id="Buffer(vertices)"),
    pytest.param("Buffer(empty)", NOT_LOADED, id="Buffer(empty)"),
    pytest.param("Buffer(vertices, color)", NOT_LOADED, id="Buffer(vertices, color)"),
    pytest.param("Buffer(vertices, vectors, color)", NOT_LOADED, id="Buffer(vertices, vectors, color)"),
    pytest.param("Shader", NOT_LOADED, id="Shader"),
    pytest.param("Shader(GEOMETRY)", NOT_LOADED, id="Shader(GEOMETRY)"),
    pytest.param("create_default", NOT_LOADED, id="create_default"),
    # Nothing to link is found out before any GL work is asked for.
    pytest.param("ShaderProg()", NO_SHADERS, id="ShaderProg()"),
]


@pytest.fixture(scope="module", params=["no-context", "context-without-engine"])
def child_results(request):
    result = run_program("gpu_without_gl", request.param)
    assert result.returncode == 0, result.stderr
    results = json.loads(result.stdout)
    assert sorted(results) == sorted(refusal.values[0] for refusal in REFUSALS)  # each operation is checked
    return results


@pytest.mark.parametrize("name, message", REFUSALS)
def test_operation_refuses_without_loaded_gl(child_results, name, message):
    assert child_results[name] == ["RuntimeError", message]
