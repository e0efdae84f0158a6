"""Buffers, shaders and programs refuse with RuntimeError, and never call
through an unloaded GL entry point, when no Engine has loaded them: with no
context at all, and with a current context that no Engine has seen."""

import json

import pytest

from helpers import run_python

NOT_LOADED = ("OpenGL is not available: a current OpenGL context is needed, and an Engine must be constructed "
              "while it is current")
NO_SHADERS = "All shaders not initialized. Exception from shader program creation."

OPERATIONS = {
    "Buffer(vertices)": ("tspy.Buffer([V(0, 0, 0)])", NOT_LOADED),
    "Buffer(empty)": ("tspy.Buffer([])", NOT_LOADED),
    "Buffer(vertices, color)": ("tspy.Buffer([V(0, 0, 0)], V(1, 1, 1))", NOT_LOADED),
    "Buffer(vertices, vectors, color)": ("tspy.Buffer([V(0, 0, 0)], [V(0, 1, 0)], V(1, 1, 1))", NOT_LOADED),
    "Shader": ("tspy.Shader('#version 420\\nvoid main() {}', tspy.Shader.ShaderType.VERTEX)", NOT_LOADED),
    "Shader(GEOMETRY)": ("tspy.Shader('', tspy.Shader.ShaderType.GEOMETRY)", NOT_LOADED),
    "create_default": ("tspy.ShaderProg.create_default()", NOT_LOADED),
    # Nothing to link is found out before any GL work is asked for.
    "ShaderProg()": ("tspy.ShaderProg()", NO_SHADERS),
}

CHILD = """
import json, os, sys
os.environ.setdefault("PYOPENGL_PLATFORM", "egl")
if {with_context}:
    from tessor import HeadlessContext
    context = HeadlessContext(16, 16)
import tspy
V = tspy.Vec3
results = {{}}
for name, code in {operations}.items():
    try:
        eval(code)
        results[name] = ["returned", ""]
    except Exception as error:
        results[name] = [type(error).__name__, str(error)]
print(json.dumps(results))
"""


@pytest.fixture(scope="module", params=[False, True], ids=["no-context", "context-without-engine"])
def child_results(request):
    operations = {name: code for name, (code, _) in OPERATIONS.items()}
    result = run_python(CHILD.format(with_context=request.param, operations=operations))
    assert result.returncode == 0, result.stderr
    return json.loads(result.stdout)


@pytest.mark.parametrize("name, message", [(name, message) for name, (_, message) in OPERATIONS.items()],
                         ids=OPERATIONS.keys())
def test_operation_refuses_without_loaded_gl(child_results, name, message):
    assert child_results[name] == ["RuntimeError", message]
