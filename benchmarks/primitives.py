"""Lines, points and labels beside what they are measured against.

    python3 benchmarks/primitives.py [points|lines|labels ...] [--rounds R] [--installed]

All in one process on one 640 × 480 headless surface (EGL pbuffer), each
figure the median over R rounds of one picture ended with glFinish, the paths
of a figure taken in turns (bench_common.interleaved_medians):

  points   1,000,000 random points as 4-pixel discs (tessor.points) beside
           moderngl drawing the same positions as GL_POINTS with
           gl_PointSize = 4 (target: at most 2x)
  lines    a 100,000-point random-walk polyline 3 pixels wide (tessor.lines)
           beside moderngl's 1-pixel GL_LINE_STRIP of the same points
           (target: at most 3x)
  labels   a redraw of 1,000 screen labels of 10 characters (tessor.text: one
           atlas, one program, no Python at draw time) beside a redraw of
           1,000 built-in quads (BuiltinObjects.quad, one shared default
           program), each covering its label's box on screen, both through
           Engine.redraw() (target: at most 1.5x)

It builds what it needs first (build/bench, a Release build of the module).
"""

import argparse
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench_common import build, interleaved_medians  # noqa: E402

WIDTH, HEIGHT = 640, 480
TARGETS = {"points": 2.0, "lines": 3.0, "labels": 1.5}

POINTS_VERTEX = """#version 420
in vec3 pos;
uniform mat4 mvp;
void main() { gl_Position = mvp * vec4(pos, 1.0); gl_PointSize = 4.0; }"""

PLAIN_VERTEX = """#version 420
in vec3 pos;
uniform mat4 mvp;
void main() { gl_Position = mvp * vec4(pos, 1.0); }"""

WHITE_FRAGMENT = """#version 420
out vec4 color;
void main() { color = vec4(1.0); }"""


def engine_with(*objects):
    import tspy

    engine, frame, scene = tspy.Engine(), tspy.Frame(), tspy.Scene()
    engine.add_frame(frame)
    frame.add_scene(scene)
    for obj in objects:
        scene.add_object(obj)
    engine.resize(WIDTH, HEIGHT)
    return engine, scene


def moderngl_path(ctx, vertex_source, positions, mode, camera):
    """A moderngl program and vertex array drawing `positions` with the camera's matrix."""
    program = ctx.program(vertex_shader=vertex_source, fragment_shader=WHITE_FRAGMENT)
    program["mvp"].write(np.ascontiguousarray(np.asarray(camera.model_view_projection_matrix(), np.float32).T))
    vertex_array = ctx.vertex_array(program, [(ctx.buffer(positions.tobytes()), "3f", "pos")])

    def draw():
        ctx.clear()
        ctx.enable(ctx.DEPTH_TEST | ctx.PROGRAM_POINT_SIZE)
        vertex_array.render(mode)
        ctx.disable(ctx.DEPTH_TEST | ctx.PROGRAM_POINT_SIZE)
    return draw


def figure(name, rounds):
    import moderngl
    import tessor
    import tspy
    from tessor.primitives import glyphs

    rng = np.random.default_rng(7)
    loader = tspy.Engine()  # GL loaded before the first upload  # noqa: F841
    ctx = moderngl.create_context(standalone=False)  # takes the current context
    if name == "points":
        positions = rng.uniform(-1.0, 1.0, (1_000_000, 3)).astype(np.float32) + np.float32([0, 0, 4])
        engine, scene = engine_with(tessor.points(positions, size=4.0))
        other = moderngl_path(ctx, POINTS_VERTEX, positions, moderngl.POINTS, scene.get_camera())
        paths = {"tessor.points": engine.redraw, "moderngl GL_POINTS": other}
    elif name == "lines":
        steps = rng.normal(0.0, 0.02, (100_000, 3)).astype(np.float32)
        positions = np.cumsum(steps, axis=0)
        positions = (positions - positions.mean(axis=0)) / np.abs(positions).max() + np.float32([0, 0, 4])
        positions = positions.astype(np.float32)
        engine, scene = engine_with(tessor.lines(positions, width=3.0))
        other = moderngl_path(ctx, PLAIN_VERTEX, positions, moderngl.LINE_STRIP, scene.get_camera())
        paths = {"tessor.lines 3 px": engine.redraw, "moderngl GL_LINE_STRIP": other}
    else:
        words = ["".join(chr(65 + int(c)) for c in rng.integers(0, 26, 10)) for _ in range(1000)]
        anchors = rng.uniform(-1.0, 1.0, (1000, 3)) + np.array([0.0, 0.0, 4.0])
        labels, _ = engine_with(*[tessor.text(w, a, size=12) for w, a in zip(words, anchors)])
        # Each quad covers its label's box on screen: as many pixels to fill.
        camera = tspy.Camera()
        camera.width(WIDTH)
        camera.height(HEIGHT)
        y_scale = float(np.asarray(camera.projection_matrix())[1, 1])
        font = glyphs.font(None)
        program = tspy.ShaderProg.create_default()
        V = tspy.Vec3
        quads = []
        for word, (x, y, z) in zip(words, anchors):
            units_per_pixel = (z - camera.pos().z) / (y_scale * 0.5 * HEIGHT)
            width = sum(font.glyph(font.index(c), glyphs.ATLAS).advance for c in word) * 12 / glyphs.BASE
            w, h = width * units_per_pixel, 12 * units_per_pixel
            quad = tspy.BuiltinObjects.quad([V(x, y, z), V(x - w, y, z), V(x - w, y + h, z), V(x, y + h, z)],
                                            V(1, 1, 1), program)
            quads.append(quad)
        builtin, _ = engine_with(*quads)
        paths = {"1,000 labels": labels.redraw, "1,000 built-in quads": builtin.redraw}
    medians = interleaved_medians(paths, rounds, ctx.finish)
    ctx.release()
    return medians


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("which", nargs="*", choices=[*TARGETS, []], default=[])
    parser.add_argument("--rounds", type=int, default=15)
    parser.add_argument("--installed", action="store_true",
                        help="use the installed tspy (a Release build) instead of building build/bench")
    args = parser.parse_args(argv)
    if args.installed:
        # This tree's tessor package, on the installed tspy and tessor._native.
        sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    else:
        print("building build/bench ...", file=sys.stderr, flush=True)
        build()
    from tessor import HeadlessContext

    context = HeadlessContext(WIDTH, HEIGHT)
    try:
        for name in args.which or list(TARGETS):
            medians = figure(name, args.rounds)
            (ours, ours_time), (theirs, theirs_time) = medians.items()
            ratio = ours_time / theirs_time
            print(f"{name:7s} {ours}: {ours_time * 1e3:8.2f} ms   {theirs}: {theirs_time * 1e3:8.2f} ms   "
                  f"ratio {ratio:.2f}x (target <= {TARGETS[name]}x)", flush=True)
    finally:
        context.destroy()


if __name__ == "__main__":
    main()
