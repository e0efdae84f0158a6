"""The checked-in type stubs match the module, and type-check the examples."""

import difflib
import glob
import os
import subprocess
import sys
import textwrap

from helpers import ROOT

STUBS = os.path.join(ROOT, "bindings", "tspy.pyi")


def test_checked_in_stubs_are_what_the_module_generates(tmp_path):
    result = subprocess.run([sys.executable, os.path.join(ROOT, "scripts", "generate_stubs.py"), str(tmp_path)],
                            capture_output=True, text=True, timeout=120)
    assert result.returncode == 0, result.stderr
    with open(STUBS) as checked_in, open(tmp_path / "tspy.pyi") as generated:
        diff = list(difflib.unified_diff(checked_in.readlines(), generated.readlines(), "bindings/tspy.pyi",
                                         "generated"))
    assert not diff, ("the stubs fall behind the module; run scripts/generate_stubs.py\n" + "".join(diff[:60]))


def test_stubs_name_every_python_class_and_no_engine_type():
    with open(STUBS) as stubs:
        text = stubs.read()
    for name in ("Vec3", "Mat4", "Engine", "Frame", "Scene", "Camera", "Object", "Shader", "ShaderProg", "Buffer",
                 "BuiltinObjects", "UserMouseCamera"):
        assert f"\nclass {name}:" in text
    assert "    class DrawingStyle:" in text and "    class ShaderType:" in text and "    class UniformVariable:" in text
    assert "TS::" not in text and "glm::" not in text and ": ..." not in text
    # Overloads no Python value reaches stay out of the stubs.
    assert "Never" not in text
    assert "def uniform_variable(self, name: str) -> ShaderProg.UniformVariable | None:" in text


# Every line marked "type: ignore" must be an error: --strict reports an unused ignore.
USAGE = """
from typing import Tuple

import numpy as np
import numpy.typing as npt
import tspy
import tessor
from tessor.demo_scene import DemoScene

V = tspy.Vec3
points = np.zeros((4, 3), dtype=np.float32)
buffer = tspy.Buffer(points, V(1, 0, 0))
buffer.add_index_buffer(np.arange(4, dtype=np.uint32))
buffer.add_index_buffer([0, 1, 2])
quad = tspy.BuiltinObjects.quad(points, V(1, 1, 1), shader_prog=None)
cloud = tspy.BuiltinObjects.point_cloud([V(0, 0, 0)], color=V(1, 1, 1))
style: tspy.Object.DrawingStyle = tspy.Object.DrawingStyle.DS_lines
uniform = tspy.ShaderProg.create_default().uniform_variable("mvp")
if uniform is not None:
    uniform.set(tspy.Camera().model_view_projection_matrix())
frame = tspy.Frame()
frame.set_background_color(V(0, 0, 0))
scene = tspy.Scene()
frame.add_scene(scene)
camera: tspy.Camera = scene.get_camera()

renderer = tessor.Offscreen(64, 48, samples=0)
pixels: npt.NDArray[np.uint8] = renderer.render()
depth: npt.NDArray[np.float32] = tessor.read_depth(8, 8)
renderer.camera.pos(V(0, 0, -3))
tessor.save_png(tessor.read_pixels(), "x.png")
size: Tuple[int, int] = tessor.framebuffer_size()
demo = DemoScene(renderer.engine, renderer.frame, renderer.scene)
shown: bytes = renderer._repr_png_()

tspy.Buffer("abc")  # type: ignore
tessor.Offscreen("64")  # type: ignore
wrong: npt.NDArray[np.float32] = renderer.render()  # type: ignore
DemoScene(renderer)  # type: ignore
tspy.Buffer(points, (1.0, 0.0, 0.0))  # type: ignore
frame.set_background_color(background_color=V(0, 0, 0))  # type: ignore
frame.add_scene(camera)  # type: ignore
V(1, 2, 3).w  # type: ignore
tspy.ShaderProg.create_default().uniform_variable("mvp").set(V(0, 0, 0))  # type: ignore
"""


def test_mypy_strict_passes_on_tessor_and_the_examples_and_sees_the_stubs(tmp_path):
    usage = tmp_path / "usage.py"
    usage.write_text(textwrap.dedent(USAGE))
    examples = sorted(glob.glob(os.path.join(ROOT, "examples", "*.py")))
    assert examples
    result = subprocess.run([sys.executable, "-m", "mypy", "--strict", *examples, str(usage), os.path.join(ROOT, "tessor")], cwd=ROOT,
                            capture_output=True, text=True, timeout=300)
    assert result.returncode == 0, result.stdout + result.stderr
