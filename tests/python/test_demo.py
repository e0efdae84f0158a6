"""The main job: `python -m tessor demo` writes a PNG that shows the demo
scene, shaded and anti-aliased."""

import os
import subprocess
import sys

import numpy as np
import pytest
from PIL import Image

from helpers import ROOT
from demo_checks import DEMO_CAMERA, mismatches
from demo_picture import assert_shows_demo_scene


def run_demo(*args, cwd=ROOT):
    env = dict(os.environ)
    env["PYTHONPATH"] = ROOT + os.pathsep + env.get("PYTHONPATH", "")
    return subprocess.run([sys.executable, "-m", "tessor", "demo", *args], capture_output=True, text=True,
                          timeout=300, env=env, cwd=cwd)


@pytest.mark.parametrize("size, samples", [
    pytest.param(None, None, id="defaults"),
    pytest.param("160x120", None, id="small"),
    pytest.param("240x180", "0", id="no multisampling"),
    pytest.param("333x500", "2", id="portrait, 2 samples"),
])
def test_demo_writes_the_scene_to_a_png(tmp_path, size, samples):
    output = tmp_path / "demo.png"
    result = run_demo(str(output), *(["--size", size] if size else []), *(["--samples", samples] if samples else []))
    assert result.returncode == 0, result.stderr
    assert result.stdout.strip() == str(output)
    image = np.asarray(Image.open(output).convert("RGB"))
    expected_size = tuple(int(v) for v in (size or "800x600").split("x"))
    assert image.shape == (expected_size[1], expected_size[0], 3)
    assert mismatches(image, *DEMO_CAMERA) == []
    assert_shows_demo_scene(image.astype(int), *expected_size)


def test_demo_writes_demo_png_in_the_current_directory_by_default(tmp_path):
    result = run_demo("--size", "64x48", cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    assert result.stdout.strip() == str(tmp_path / "demo.png")
    with Image.open(tmp_path / "demo.png") as image:
        assert image.size == (64, 48)


def test_multisampling_smooths_the_edges(tmp_path):
    # Along the sphere's outline, pixels between the sphere and what is behind
    # it: many more with samples than without. The textured knot's box (the
    # middle of the picture) is left out: its texels and shading give many
    # colours with or without samples. What remains is no longer a clean count
    # of edges (the sphere's shading counts in both), hence 1.4 and not more.
    def blended_pixels(samples):
        output = tmp_path / f"demo{samples}.png"
        assert run_demo(str(output), "--size", "240x180", "--samples", samples).returncode == 0
        image = np.asarray(Image.open(output).convert("RGB")).astype(int)
        height, width = image.shape[:2]
        outside_knot = np.ones((height, width), dtype=bool)
        outside_knot[int(0.43 * height):int(0.58 * height), int(0.44 * width):int(0.555 * width)] = False
        values = {tuple(pixel) for pixel in image[outside_knot]}
        return len(values)

    assert blended_pixels("4") > 1.4 * blended_pixels("0")


def test_checks_notice_a_wrong_picture(tmp_path):
    output = tmp_path / "demo.png"
    assert run_demo(str(output), "--size", "240x180").returncode == 0
    image = np.asarray(Image.open(output).convert("RGB"))
    assert mismatches(np.flipud(image), *DEMO_CAMERA) != []  # upside down
    assert mismatches(image, (0.3, 1.6, -4.0), *DEMO_CAMERA[1:]) != []  # seen from elsewhere
    assert mismatches(np.full_like(image, 20), *DEMO_CAMERA) != []  # blank
    flat = image.copy()
    flat[:] = image[0, 0]
    with pytest.raises(AssertionError):
        assert_shows_demo_scene(flat.astype(int), 240, 180)


@pytest.mark.parametrize("args, message", [
    pytest.param(["--size", "40x"], "argument --size: a size is WIDTHxHEIGHT in pixels, like 800x600, not '40x'",
                 id="half a size"),
    pytest.param(["--size", "0x10"], "argument --size: a size must be positive, not '0x10'", id="empty size"),
    pytest.param(["--samples", "-1"], "argument --samples: samples must be 0 or more, not '-1'", id="negative samples"),
    pytest.param(["--samples", "64"], "samples must be at most", id="too many samples"),
    pytest.param(["--size", "20000x10"], "a picture of 20000x10 pixels is larger than this OpenGL allows", id="huge"),
    pytest.param([os.path.join("no", "such", "directory", "x.png"), "--size", "8x8"], "No such file or directory",
                 id="unwritable"),
])
def test_bad_arguments_are_refused_with_a_message_and_no_file(tmp_path, args, message):
    result = run_demo(*args, cwd=tmp_path)
    assert result.returncode in (1, 2)
    assert message in result.stderr
    assert result.stdout == "" and os.listdir(tmp_path) == []


@pytest.mark.parametrize("mesh_file", [False, True], ids=["knot from arrays", "knot from a GLB file"])
def test_the_demo_camera_is_framed_around_its_subjects(gl, mesh_file):
    """tessor.frame moves the camera from VIEW_FROM along its direction to the
    constants the checks project with, and the subjects fill 90 % of the
    tighter side of a FRAME_SIZE picture."""
    import tessor.demo_scene as demo
    from tessor import Offscreen
    from tessor.demo_scene import DemoScene
    from tessor.lens import world_positions

    renderer = Offscreen(64, 48, samples=0)
    try:
        scene = DemoScene(renderer.engine, renderer.frame, renderer.scene, mesh_file=mesh_file)
        camera = scene.camera
        xyz = [(v.x, v.y, v.z) for v in (camera.pos(), camera.look_at(), camera.dir(), camera.up())]
        np.testing.assert_allclose(xyz, [demo.CAMERA_POSITION, demo.CAMERA_LOOK_AT, demo.CAMERA_DIRECTION,
                                         demo.CAMERA_UP], atol=1e-6)
        sight = np.subtract(demo.CAMERA_LOOK_AT, demo.CAMERA_POSITION)
        first_sight = np.subtract(demo.VIEW_TOWARDS, demo.VIEW_FROM)
        np.testing.assert_allclose(sight / np.linalg.norm(sight), first_sight / np.linalg.norm(first_sight), atol=1e-6)

        camera.width(demo.FRAME_SIZE[0])
        camera.height(demo.FRAME_SIZE[1])
        matrix = np.asarray(camera.model_view_projection_matrix(), dtype=np.float64)
        subjects = [scene.objects[1], scene.knot, scene.objects[2], scene.flag, scene.objects[5]]
        points = world_positions(subjects)
        clip = np.c_[points, np.ones(len(points))] @ matrix.T
        ndc = clip[:, :2] / clip[:, 3:]
        assert max(np.abs(ndc).max(axis=0)) == pytest.approx(0.9, abs=2e-3)
    finally:
        renderer.close()
