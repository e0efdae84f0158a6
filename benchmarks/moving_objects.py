"""Per-object cost of a picture in which every object moves, the engine's ways beside their floor and a peer.

    python3 benchmarks/moving_objects.py [--pictures P] [--rounds R] [--sizes 1000,10000]

N objects, each its own one-triangle Buffer, one shared program, drawn into a
16 × 16 headless surface (EGL pbuffer). Before every picture each object gets a
new model matrix (object i is moved by 0.05 (sin, cos) of 0.3 t + 0.001 i in
picture t), worked out with numpy for the whole scene at once; the time of a
picture includes that, the upload of the matrices and the draw, ended with
glFinish. Every loop runs in a process of its own, the processes round-robin;
each figure is the median over the rounds of the median over P pictures,
divided by N:

  batch        Scene.set_model_matrices(all N matrices), then Engine.redraw()
  per object   Object.set_model_matrix(matrix) for each object, then Engine.redraw()
  callbacks    Engine.redraw() with a Python uniforms callback on every object
               uploading its own model-view-projection matrix (a row of an
               (N, 4, 4) array computed before the picture) into "mvp"
  moderngl     a Python loop writing each object's matrix into "mvp" and
               rendering its vertex array, as moderngl's users write it
  baseline     the engine's GL calls issued directly from C++ with plain GL
               names and the same matrices (benchmarks/moving_objects_baseline.cpp)
  engine C++   scene_t::set_model_matrices and tessor_t::redraw() from C++

It builds what it needs first (build/bench, a Release build of the module and
the C++ baseline), then prints the table and every ratio beside its target.
"""

import statistics
import sys

from bench_common import build
from draw_objects import (SURFACE, TRIANGLE_COLOR, measure_in_context, parse_arguments, run_baseline, run_worker,
                          triangle)

KINDS = ["batch", "per object", "callbacks", "moderngl"]


class Motion:
    """The model matrices of every picture: one (N, 4, 4) float32 array, changed in place."""

    def __init__(self, n):
        import numpy as np

        self.np = np
        self.models = np.tile(np.identity(4, dtype=np.float32), (n, 1, 1))
        self.offsets = 0.001 * np.arange(n)
        self.picture = 0

    def next(self):
        np = self.np
        phase = 0.3 * self.picture + self.offsets
        self.models[:, 0, 3] = 0.05 * np.sin(phase)
        self.models[:, 1, 3] = 0.05 * np.cos(phase)
        self.picture += 1
        return self.models


def engine_scene(n):
    import tspy

    engine, frame, scene = tspy.Engine(), tspy.Frame(), tspy.Scene()
    frame.add_scene(scene)
    engine.add_frame(frame)
    program = tspy.ShaderProg.create_default()
    objects = []
    for i in range(n):
        obj = tspy.Object(tspy.Buffer([tspy.Vec3(*p) for p in triangle(i)], tspy.Vec3(*TRIANGLE_COLOR)), program)
        obj.set_drawing_style(tspy.Object.DrawingStyle.DS_triangles)
        objects.append(obj)
    engine.resize(SURFACE, SURFACE)
    return engine, scene, program, objects


def picture_of(kind, n):
    """Builds the scene for one kind of loop; returns the function that draws one picture."""
    import numpy as np

    motion = Motion(n)
    if kind in ("batch", "per object"):
        engine, scene, _, objects = engine_scene(n)
        for obj in objects:
            scene.add_object(obj)
        if kind == "batch":
            def batch():
                scene.set_model_matrices(motion.next())
                engine.redraw()
            return batch

        def per_object():
            for obj, model in zip(objects, motion.next()):
                obj.set_model_matrix(model)
            engine.redraw()
        return per_object

    if kind == "callbacks":
        engine, scene, program, objects = engine_scene(n)
        camera = np.asarray(scene.get_camera().model_view_projection_matrix())
        mvps = np.empty((n, 4, 4), np.float32)
        mvp = program.uniform_variable("mvp")
        for obj, row in zip(objects, mvps):
            obj.set_uniforms_callback(lambda program, row=row: mvp.set(row))
            scene.add_object(obj)

        def callbacks():
            np.matmul(camera, motion.next(), out=mvps)
            engine.redraw()
        callbacks.program = program  # the script keeps its program, as moderngl's loop keeps its own
        return callbacks

    import moderngl
    import tspy

    ctx = moderngl.create_context(standalone=False)  # takes over the current context
    vertex_source, fragment_source = tspy.ShaderProg.default_sources()  # the engine's own program, as moderngl's
    program = ctx.program(vertex_shader=vertex_source, fragment_shader=fragment_source)
    mvp_uniform = program["mvp"]
    camera_object = tspy.Camera()  # the scene's default camera, sized like the surface
    camera_object.width(SURFACE)
    camera_object.height(SURFACE)
    camera = np.asarray(camera_object.model_view_projection_matrix())
    columns = np.empty((n, 4, 4), np.float32)  # each matrix column by column, as GL takes it
    vertex_arrays = []
    for i in range(n):
        data = np.array([c for p in triangle(i) for c in (*p, *TRIANGLE_COLOR)], dtype="f4")
        vertex_arrays.append(ctx.vertex_array(program, [(ctx.buffer(data.tobytes()), "3f 3f", "pos", "col")]))

    def moderngl_loop():
        np.matmul(camera, motion.next(), out=columns.transpose(0, 2, 1))
        ctx.clear()
        ctx.enable(moderngl.DEPTH_TEST)
        for vertex_array, matrix in zip(vertex_arrays, columns):
            mvp_uniform.write(matrix)
            vertex_array.render(moderngl.TRIANGLES)
        ctx.disable(moderngl.DEPTH_TEST)
    return moderngl_loop


def drawn_pixels(pixels):
    import numpy as np

    return {"drawn": int(np.count_nonzero(np.frombuffer(pixels, np.uint8).reshape(-1, 3).any(axis=1)))}


def worker(kind, n, pictures):
    measure_in_context(lambda: picture_of(kind, n), n, pictures, drawn_pixels)


def main(argv=None):
    args = parse_arguments(__doc__.splitlines()[0], argv)
    if args.worker:
        worker(args.worker[0], int(args.worker[1]), int(args.worker[2]))
        return
    sizes = [int(s) for s in args.sizes.split(",")]

    print("building build/bench ...", file=sys.stderr, flush=True)
    build("moving_objects_baseline")
    columns = KINDS + ["baseline", "engine C++"]
    figures = {(n, k): [] for n in sizes for k in columns}
    drawn = {}
    for round_number in range(args.rounds):
        print(f"round {round_number + 1} of {args.rounds} ...", file=sys.stderr, flush=True)
        for n in sizes:
            row = run_baseline(n, args.pictures, "moving_objects_baseline")
            figures[(n, "baseline")].append(row["baseline_ns"])
            figures[(n, "engine C++")].append(row["engine_cpp_ns"])
            for kind in KINDS:
                result = run_worker(kind, n, args.pictures, __file__)
                figures[(n, kind)].append(result["ns"])
                drawn.setdefault((n, kind), set()).add(result["drawn"])

    def med(n, kind):
        return statistics.median(figures[(n, kind)])

    print(f"moving_objects: ns per object and picture, every object moved every picture; median over "
          f"{args.rounds} processes of the median of {args.pictures} pictures; {SURFACE}x{SURFACE} surface")
    print("{:>7}".format("N") + "".join(f"{k:>12}" for k in columns))
    for n in sizes:
        print(f"{n:>7}" + "".join(f"{med(n, k):>12.0f}" for k in columns))
    print("ratios (of the time per object):")
    for n in sizes:
        batch, baseline, moderngl = med(n, "batch"), med(n, "baseline"), med(n, "moderngl")
        callbacks = med(n, "callbacks")
        lines = [
            ("batch / baseline", batch / baseline, "target at most 1.3 at N = 10,000"),
            ("moderngl / batch", moderngl / batch, "target at least 3 at N = 10,000"),
            ("callbacks / moderngl", callbacks / moderngl, "target at most 1.0"),
            ("per object / baseline", med(n, "per object") / baseline, ""),
            ("per object / moderngl", med(n, "per object") / moderngl, ""),
            ("engine C++ / baseline", med(n, "engine C++") / baseline, ""),
        ]
        for name, value, target in lines:
            print(f"{n:>7}  {name:<24}{value:>7.2f}   {target}")
    for (n, kind), counts in sorted(drawn.items()):
        if 0 in counts:
            print(f"warning: {kind} drew nothing at N={n}")


if __name__ == "__main__":
    main()
