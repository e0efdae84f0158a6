"""Run by test_gpu_without_gl: tries each operation below that needs GL loaded,
in an interpreter where no Engine has loaded it, and prints as JSON what each
did: {operation: [exception type name, message]}, or ["returned", ""].

    python3 gpu_without_gl.py no-context               no context at all
    python3 gpu_without_gl.py context-without-engine   a current context that no Engine has seen
"""

import json
import os
import sys

os.environ.setdefault("PYOPENGL_PLATFORM", "egl")


def operations(tspy):
    V = tspy.Vec3
    return {
        "Buffer(vertices)": lambda: tspy.Buffer([V(0, 0, 0)]),
        "Buffer(empty)": lambda: tspy.Buffer([]),
        "Buffer(vertices, color)": lambda: tspy.Buffer([V(0, 0, 0)], V(1, 1, 1)),
        "Buffer(vertices, vectors, color)": lambda: tspy.Buffer([V(0, 0, 0)], [V(0, 1, 0)], V(1, 1, 1)),
        "Shader": lambda: tspy.Shader("#version 420\nvoid main() {}", tspy.Shader.ShaderType.VERTEX),
        "Shader(GEOMETRY)": lambda: tspy.Shader("", tspy.Shader.ShaderType.GEOMETRY),
        "create_default": lambda: tspy.ShaderProg.create_default(),
        "ShaderProg()": lambda: tspy.ShaderProg(),
    }


def main(setting):
    if setting == "context-without-engine":
        from tessor import HeadlessContext

        context = HeadlessContext(16, 16)  # noqa: F841  (current until the end)
    elif setting != "no-context":
        raise SystemExit(f"unknown setting {setting!r}")
    import tspy

    results = {}
    for name, operation in operations(tspy).items():
        try:
            operation()
            results[name] = ["returned", ""]
        except Exception as error:
            results[name] = [type(error).__name__, str(error)]
    print(json.dumps(results))


if __name__ == "__main__":
    main(sys.argv[1])
