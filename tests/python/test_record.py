"""Offscreen.record writes a video file that reads back with the frames asked
for, at the picture's size, showing what on_frame moved; a path or a format
ffmpeg cannot write is refused before anything is rendered."""

import gc
import os
import subprocess

import imageio_ffmpeg
import numpy as np
import pytest
import tspy
from PIL import Image

from helpers import run_program
from tessor import Offscreen
from tessor.demo_scene import DemoScene


def read_back(path, scratch):
    """The pictures of a video file as RGB arrays, decoded by ffmpeg into PNG files."""
    scratch.mkdir()
    subprocess.run([imageio_ffmpeg.get_ffmpeg_exe(), "-hide_banner", "-loglevel", "error", "-i", str(path),
                    "-fps_mode", "passthrough", str(scratch / "%04d.png")], check=True, capture_output=True)
    return [np.asarray(Image.open(scratch / name).convert("RGB")).astype(int) for name in sorted(os.listdir(scratch))]


@pytest.fixture
def demo(gl_context):
    renderer = Offscreen(160, 120)
    scene = DemoScene(renderer.engine, renderer.frame, renderer.scene)
    yield renderer, scene
    del scene
    gc.collect()
    renderer.close()
    gl_context.make_current()


@pytest.mark.parametrize("name", ["turn.mp4", "turn.gif"])
def test_recorded_file_has_the_frames_the_size_and_the_motion(demo, tmp_path, name):
    renderer, scene = demo
    called = []

    def turn(i):
        called.append(i)
        scene.camera.pos(tspy.Vec3(-1.5 + 0.3 * i, 1.6, -4))

    assert renderer.record(tmp_path / name, 8, turn, fps=12, progress=False) == 8
    assert called == list(range(8))
    frames = read_back(tmp_path / name, tmp_path / "frames")
    assert len(frames) == 8 and all(frame.shape == (120, 160, 3) for frame in frames)
    # Each picture is, of the eight camera places, nearest to the scene from
    # the place on_frame set for it (the codecs lose a little).
    rendered = []
    for i in range(8):
        turn(i)
        rendered.append(renderer.render()[..., :3].astype(int))
    distances = np.array([[np.abs(frame - picture).mean() for picture in rendered] for frame in frames])
    assert list(distances.argmin(axis=1)) == list(range(8))
    assert distances.diagonal().max() < 6


def test_odd_sizes_gain_a_row_and_a_column_in_h264(gl_context, tmp_path):
    try:
        with Offscreen(33, 25) as renderer:
            renderer.record(tmp_path / "odd.mp4", 2, progress=False)
            renderer.record(tmp_path / "odd.gif", 2, progress=False)
    finally:
        gl_context.make_current()
    assert [frame.shape for frame in read_back(tmp_path / "odd.mp4", tmp_path / "mp4")] == [(26, 34, 3)] * 2
    assert [frame.shape for frame in read_back(tmp_path / "odd.gif", tmp_path / "gif")] == [(25, 33, 3)] * 2


@pytest.mark.parametrize("name, message", [
    pytest.param("missing/out.mp4", "cannot record {path}: the folder {folder} does not exist", id="no-folder"),
    pytest.param("out", "cannot record {path}: the file name has no extension to choose the format by",
                 id="no-extension"),
    pytest.param("out.xyz", "ffmpeg cannot write {path} (xyz at 160x120): Unable to choose an output format for "
                 "'{path}'; use a standard extension for the filename or specify the format manually.",
                 id="unknown-format"),
    pytest.param("out.png", "ffmpeg cannot write {path} (png at 160x120): Cannot write more than one file with the "
                 "same name. Are you missing the -update option or a sequence pattern?", id="one-picture-format"),
])
def test_unwritable_paths_are_refused_before_rendering(demo, tmp_path, name, message):
    renderer, _ = demo
    path = str(tmp_path / name)
    called = []
    with pytest.raises(ValueError) as caught:
        renderer.record(path, 5, called.append, progress=False)
    assert str(caught.value) == message.format(path=path, folder=os.path.dirname(path))
    assert called == [] and os.listdir(tmp_path) == []


@pytest.mark.parametrize("arguments, error, message", [
    pytest.param({"frames": 0}, ValueError, "frames must be at least 1, not 0", id="no-frames"),
    pytest.param({"frames": 2.0}, TypeError, "frames must be an int, not float", id="frames-float"),
    pytest.param({"on_frame": 5}, TypeError, "on_frame must be callable, not int", id="on-frame"),
    pytest.param({"fps": 0}, ValueError, "fps must be positive, not 0", id="fps-zero"),
    pytest.param({"fps": "30"}, TypeError, "fps must be a number, not str", id="fps-text"),
    pytest.param({"path": b"out.mp4"}, TypeError, "path must be a str or an os.PathLike of str, not bytes",
                 id="path-bytes"),
])
def test_bad_record_arguments_are_refused(demo, tmp_path, arguments, error, message):
    renderer, _ = demo
    call = {"path": str(tmp_path / "out.mp4"), "frames": 2, "progress": False, **arguments}
    with pytest.raises(error) as caught:
        renderer.record(**call)
    assert str(caught.value) == message
    assert os.listdir(tmp_path) == []


def test_a_size_change_during_the_recording_stops_it(demo, tmp_path):
    renderer, _ = demo
    with pytest.raises(ValueError) as caught:
        renderer.record(tmp_path / "out.mp4", 4, lambda i: renderer.resize(80, 60) if i == 2 else None,
                        progress=False)
    assert str(caught.value) == "the picture changed size during the recording, from 160x120 to 80x60"


def test_readme_record_snippet_writes_a_turntable(tmp_path):
    result = run_program("doc_snippet", "docs/video_batch.md", "record", timeout=300, cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    assert "recording: 100%" in result.stderr and "48/48" in result.stderr
    frames = read_back(tmp_path / "turntable.mp4", tmp_path / "frames")
    assert len(frames) == 48 and frames[0].shape == (240, 320, 3)
    assert np.abs(frames[0] - frames[12]).mean() > 5
