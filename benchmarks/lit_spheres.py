"""1,000 lit spheres sharing one tessor.lit_program(), each with its own
`base_color` (Object.set_uniform), beside the same scene with every object's
value equal.

    python3 benchmarks/lit_spheres.py [--rounds N] [--count N]

A grid of spheres (BuiltinObjects.sphere, detalisation 3) at 640 × 480
without multisampling, one process, one EGL context, an engine per scene; the
two scenes' redraws take turns in a shuffled order every round, each ended
with glFinish. Both scenes upload a base colour before every draw; only the
values differ. The lit program reads `base_color` in its vertex stage, so a
value that changes between draws does not make llvmpipe copy its
fragment-stage constants. Target: own ≤ 1.2 × equal. Builds what it runs
first (Release, in build/bench).
"""

import argparse

from bench_common import built_context, interleaved_medians

WIDTH, HEIGHT = 640, 480


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rounds", type=int, default=41)
    parser.add_argument("--count", type=int, default=1000)
    args = parser.parse_args()

    context = built_context(WIDTH, HEIGHT)
    import numpy as np
    from OpenGL import GL

    import tspy
    import tessor

    try:
        columns = int(np.ceil(np.sqrt(args.count * WIDTH / HEIGHT)))
        rows = int(np.ceil(args.count / columns))
        centres = [((i % columns) - (columns - 1) / 2, (i // columns) - (rows - 1) / 2, 0.0) for i in range(args.count)]
        own = [np.array([((i % 7) / 7, (i % 5) / 5, (i % 3) / 3, 1.0)], np.float32) for i in range(args.count)]
        equal = [np.array([(0.8, 0.6, 0.4, 1.0)], np.float32)] * args.count

        def scene_of(colors):
            engine, frame, scene = tspy.Engine(), tspy.Frame(), tspy.Scene()
            engine.add_frame(frame)
            frame.add_scene(scene)
            program = tessor.lit_program()
            objects = []
            for centre, color in zip(centres, colors):
                sphere = tspy.BuiltinObjects.sphere(tspy.Vec3(*centre), 0.45, tspy.Vec3(1, 1, 1), 3, program)
                sphere.set_uniform("base_color", color)
                scene.add_object(sphere)
                objects.append(sphere)
            engine.resize(WIDTH, HEIGHT)
            camera = scene.get_camera()
            camera.set_perspective(45.0, 0.1, 1000.0)
            tessor.frame(camera, objects)
            return engine, objects

        scenes = {"own": scene_of(own), "equal": scene_of(equal)}
        medians = interleaved_medians({name: engine.redraw for name, (engine, _) in scenes.items()}, args.rounds,
                                      GL.glFinish)
    finally:
        context.destroy()

    ms = {name: value * 1e3 for name, value in medians.items()}
    print(f"{args.count:,} lit spheres at {WIDTH}x{HEIGHT}, one lit program; medians of {args.rounds} rounds, "
          "the scenes taking turns")
    print(f"{'scene':<40}{'ms':>9}{'ratio':>9}")
    print(f"{'every base_color equal':<40}{ms['equal']:>9.2f}{1.0:>9.2f}")
    print(f"{'each its own base_color':<40}{ms['own']:>9.2f}{ms['own'] / ms['equal']:>9.2f}")
    print(f"target: own / equal <= 1.2 (measured {ms['own'] / ms['equal']:.2f})")


if __name__ == "__main__":
    main()
