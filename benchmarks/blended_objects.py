"""A scene of blended objects sorted back to front every picture while the camera moves, beside the same objects opaque.

    python3 benchmarks/blended_objects.py [--objects 1000] [--size 256] [--rounds R]

N small squares (one shared Buffer, each placed by its own model matrix on a
10 × 10 × 10 grid, one shared program colouring them half transparent), drawn
into a SIZE × SIZE headless surface by two engines in one context: one whose
objects are all "blend" (the scene sorts them by distance to the camera every
picture) and one whose objects are all "opaque" (drawn in the order added, no
sort). Before every picture the camera takes the next step of an orbit around
the grid, so the order changes from picture to picture. The two take turns
(bench_common.interleaved_medians); each figure is the median time of a
picture, ended with glFinish.

It builds what it runs first (build/bench, a Release build of the module),
then prints both figures and their ratio beside its target.
"""

import argparse
import math
import os
import sys

from bench_common import ROOT, build, interleaved_medians

# After the header of the engine's vertex layout (tessor.materials.shader_source).
VERTEX_MAIN = """uniform mat4 mvp;
void main() { gl_Position = mvp * vec4(pos, 1.0); }
"""
FRAGMENT = """#version 420
uniform vec4 tint;
out vec4 color;
void main() { color = tint; }
"""


def grid_scene(tspy, np, n, size, blending, height=None):
    """An engine drawing n squares of `blending` into size x height pixels (height: size), and the function that
    moves its camera one step and draws (its scene is the function's `scene`)."""
    from tessor.materials.shader_source import attribute_header

    engine, frame, scene = tspy.Engine(), tspy.Frame(), tspy.Scene()
    frame.add_scene(scene)
    engine.add_frame(frame)
    vertex = attribute_header(["position"]) + VERTEX_MAIN
    program = tspy.ShaderProg(vertex_shader=tspy.Shader(vertex, tspy.Shader.ShaderType.VERTEX),
                              fragment_shader=tspy.Shader(FRAGMENT, tspy.Shader.ShaderType.FRAGMENT))
    program.bind()
    program.uniform_variable("tint").set(np.array([[0.2, 0.6, 1.0, 0.5]], np.float32))
    program.unbind()
    V = tspy.Vec3
    square = tspy.Buffer([V(-0.2, -0.2, 0), V(0.2, -0.2, 0), V(0.2, 0.2, 0), V(-0.2, 0.2, 0)], V(1, 1, 1))
    square.add_index_buffer([0, 1, 2, 0, 2, 3])
    side = round(n ** (1.0 / 3.0)) or 1
    for i in range(n):
        obj = tspy.Object(square, program)
        obj.set_drawing_style(tspy.Object.DrawingStyle.DS_triangles)
        model = np.identity(4, np.float32)
        model[:3, 3] = (i % side - side / 2, (i // side) % side - side / 2, i // (side * side) - side / 2)
        obj.set_model_matrix(model)
        obj.set_blending(blending)
        scene.add_object(obj)
    engine.resize(size, height or size)
    camera = scene.get_camera()
    step = [0]

    def picture():
        angle = 0.05 * step[0]
        step[0] += 1
        camera.pos(V(3.0 * side * math.sin(angle), 0.3 * side, 3.0 * side * math.cos(angle)))
        camera.look_at(V(0, 0, 0))
        engine.redraw()
    picture.keep = (engine, program, square)
    picture.scene = scene
    return picture


def arguments(doc, **defaults):
    """The command line of a benchmark of this scene: --objects, --rounds and what `defaults` adds."""
    parser = argparse.ArgumentParser(description=doc.splitlines()[0])
    parser.add_argument("--objects", type=int, default=1000)
    parser.add_argument("--rounds", type=int, default=60)
    for name, default in defaults.items():
        parser.add_argument("--" + name, type=int, default=default)
    return parser.parse_args()


def medians_of(variants, objects, rounds, width, height):
    """Builds build/bench, then draws the scene of `objects` squares once per variant (name: (blending,
    transparency)), each by an engine of its own in one width x height context, taking turns; returns the
    median seconds of a picture of each."""
    print("building build/bench ...", file=sys.stderr, flush=True)
    build()
    os.environ.setdefault("PYOPENGL_PLATFORM", "egl")
    sys.path.insert(0, ROOT)
    import numpy as np
    import tspy
    from OpenGL import GL
    from tessor import HeadlessContext

    context = HeadlessContext(width, height)
    try:
        pictures = {}
        for name, (blending, transparency) in variants.items():
            pictures[name] = grid_scene(tspy, np, objects, width, blending, height)
            pictures[name].scene.set_transparency(transparency)
        medians = interleaved_medians(pictures, rounds, GL.glFinish)
        del pictures
    finally:
        context.destroy()
    return medians


def main():
    args = arguments(__doc__, size=256)
    medians = medians_of({"blend": ("blend", "sorted"), "opaque": ("opaque", "sorted")}, args.objects, args.rounds,
                         args.size, args.size)
    blended, opaque = medians["blend"] * 1e3, medians["opaque"] * 1e3
    print(f"blended_objects: {args.objects} squares, {args.size}x{args.size}, the camera moving every picture; "
          f"median of {args.rounds} pictures each, taken in turns")
    print(f"  blended, sorted every picture  {blended:8.3f} ms")
    print(f"  opaque, in the order added     {opaque:8.3f} ms")
    print(f"  blended / opaque               {blended / opaque:8.2f}   target at most 1.3")


if __name__ == "__main__":
    main()
