"""Per-object cost of drawing many small objects, the engine beside its floor and its peers.

    python3 benchmarks/draw_objects.py [--pictures P] [--sizes 1000,10000]

N objects, each its own one-triangle Buffer, one shared program, the scene's
default callback, drawn into a 16 × 16 headless surface (EGL pbuffer). Every
loop runs in a process of its own (so none shares the driver or the heap with
another's objects), the processes round-robin for a few rounds; each figure is
the median over the rounds of the median over P pictures (each ended with
glFinish), divided by N:

  engine       Engine.redraw() from Python: the whole graph walked in C++
  minimal      the minimal GL loop, in C++ (benchmarks/draw_objects_baseline.cpp):
               the program bound once per picture, and per object only the
               vertex array bound, the same "mvp" uploaded and the draw call
  baseline     the full per-object call sequence (polygon mode, vertex array and
               buffer, attribute arrays enabled and pointed, program, "mvp", draw,
               everything unbound) issued directly from C++ with plain GL names
  engine C++   tessor_t::redraw() from C++, no Python at all
  Object.draw  a Python loop calling Object.draw() per object
  moderngl     a Python loop writing "mvp" and rendering each vertex array
  callback     Engine.redraw() with a Python uniforms callback on every object
               that uploads the same "mvp" (no target: it shows what Python costs)
  tint         Engine.redraw() with a program that colours by a uniform "tint",
               set once in the program
  own tint     the same, each object with its own "tint" (Object.set_uniform)
  tint callback  the same, each object's "mvp" and "tint" set by a Python callback
  moderngl own tint  moderngl's loop with the tint program, writing "mvp" and each
               object's own "tint" before its draw: what the driver itself costs
               when a uniform changes between draws
  own tint equal, tint callback equal, moderngl own tint equal  "own tint",
               "tint callback" and "moderngl own tint" with every object's own
               "tint" equal to the one colour: the same uploads, but the driver
               sees no value change between draws, so what is left is what the
               engine (or Python) and the driver's handling of an upload cost
               per object. llvmpipe copies
               about 33 KB of fragment state into the picture's memory whenever
               a fragment-stage uniform changes between draws (one memcpy of
               32-64 KB per draw, counted with a wrapper around memcpy), which
               is most of "own tint" and of "moderngl own tint"
  pick         Engine.pick() of the middle pixel, in the scene of "engine"

It builds what it needs first (build/bench, a Release build of the module and
the C++ baseline), then prints the table, the ratios and the heap allocations
counted on the drawing thread during one picture (C++ harness, malloc and its
relatives replaced by counting wrappers; operator new goes through malloc).
"""

import argparse
import hashlib
import json
import os
import statistics
import subprocess
import sys

from bench_common import BUILD, ROOT, build, timings

SURFACE = 16
TRIANGLE_COLOR = (1.0, 0.5, 0.25)


TINT_FRAGMENT_SOURCE = """#version 420
uniform vec3 tint;
layout ( location = 0 ) out vec4 color;
void main()
{
   color = vec4(tint, 1.0f);
}"""


def tint_program():
    import tspy

    shader = tspy.Shader
    vertex_source = tspy.ShaderProg.default_sources()[0]  # the engine's own, as the other loops draw with
    return tspy.ShaderProg(vertex_shader=shader(vertex_source, shader.ShaderType.VERTEX),
                           fragment_shader=shader(TINT_FRAGMENT_SOURCE, shader.ShaderType.FRAGMENT))


def triangle(i):
    """The same grid of small triangles as the C++ baseline, in front of the default camera."""
    x = -0.5 + 0.1 * (i % 11)
    y = -0.5 + 0.1 * ((i // 11) % 11)
    return [(x, y, 1.0), (x + 0.05, y, 1.0), (x, y + 0.05, 1.0)]


def median_ns_per_object(picture, n, pictures, finish):
    """The median time of one picture divided by its N objects, in ns, after three untimed pictures."""
    return statistics.median(timings(picture, pictures, finish, warm_ups=3)) / n * 1e9


def engine_scene(n, make_program=None):
    import tspy

    engine = tspy.Engine()
    frame = tspy.Frame()
    scene = tspy.Scene()
    frame.add_scene(scene)
    engine.add_frame(frame)
    program = (make_program or tspy.ShaderProg.create_default)()
    objects = []
    for i in range(n):
        obj = tspy.Object(tspy.Buffer([tspy.Vec3(*p) for p in triangle(i)], tspy.Vec3(*TRIANGLE_COLOR)), program)
        obj.set_drawing_style(tspy.Object.DrawingStyle.DS_triangles)
        scene.add_object(obj)
        objects.append(obj)
    engine.resize(SURFACE, SURFACE)
    return engine, scene, objects


def picture_of(kind, n):
    """Builds the scene for one kind of loop; returns the loop that draws one picture."""
    from OpenGL import GL

    if kind.startswith(("tint", "own tint")):
        return tinted_picture_of(kind, n)
    engine, scene, objects = engine_scene(n) if not kind.startswith("moderngl") else (None, None, None)
    if kind == "engine":
        return engine.redraw
    if kind == "pick":
        engine.redraw()

        def pick():
            assert engine.pick(SURFACE // 2, SURFACE // 2) is not None

        pick.keep = engine
        return pick
    if kind == "callback":
        matrix = scene.get_camera().model_view_projection_matrix()

        def upload(program):
            program.uniform_variable("mvp").set(matrix)

        for obj in objects:
            obj.set_uniforms_callback(upload)
        return engine.redraw
    if kind == "Object.draw":
        frame_bits = GL.GL_COLOR_BUFFER_BIT | GL.GL_DEPTH_BUFFER_BIT

        def python_loop():
            GL.glClear(frame_bits)
            GL.glDepthFunc(GL.GL_LEQUAL)
            GL.glEnable(GL.GL_DEPTH_TEST)
            for obj in objects:
                obj.draw()
            GL.glDisable(GL.GL_DEPTH_TEST)

        python_loop.keep = (engine, scene)
        return python_loop

    import moderngl
    import numpy as np
    import tspy

    ctx = moderngl.create_context(standalone=False)  # takes over the current context
    vertex_source, fragment_source = tspy.ShaderProg.default_sources()  # the engine's own program, as moderngl's
    if kind not in ("moderngl", "moderngl own tint", "moderngl own tint equal"):
        raise ValueError(f"no loop of kind {kind!r}")
    own_tint = kind != "moderngl"
    program = ctx.program(vertex_shader=vertex_source,
                          fragment_shader=TINT_FRAGMENT_SOURCE if own_tint else fragment_source)
    mvp_uniform = program["mvp"]
    camera = tspy.Camera()  # the scene's default camera, sized like the surface
    mvp = camera_mvp(camera.pos(), camera.look_at(), camera.up(), SURFACE, SURFACE)
    mvp_bytes = np.ascontiguousarray(mvp.T, dtype="f4").tobytes()  # column-major, as GL takes it
    vertex_arrays = []
    for i in range(n):
        data = np.array([c for p in triangle(i) for c in (*p, *TRIANGLE_COLOR)], dtype="f4")
        vertex_arrays.append(ctx.vertex_array(program, [(ctx.buffer(data.tobytes()), "3f 3f", "pos", "col")]
                                              if not own_tint else [(ctx.buffer(data.tobytes()), "3f 12x", "pos")]))

    if own_tint:
        tint_uniform = program["tint"]
        colours = [np.array(colour, dtype="f4").tobytes()
                   for colour in ([TRIANGLE_COLOR] * n if kind.endswith(" equal") else own_colours(n))]

        # Overlapping triangles of different colours: the later one wins at equal
        # depth, as in the engine's frames.
        ctx.depth_func = "<="

        def moderngl_own_tint_loop():
            ctx.clear()
            ctx.enable(moderngl.DEPTH_TEST)
            for vertex_array, colour in zip(vertex_arrays, colours):
                mvp_uniform.write(mvp_bytes)
                tint_uniform.write(colour)
                vertex_array.render(moderngl.TRIANGLES)
            ctx.disable(moderngl.DEPTH_TEST)

        return moderngl_own_tint_loop

    def moderngl_loop():
        ctx.clear()
        ctx.enable(moderngl.DEPTH_TEST)
        for vertex_array in vertex_arrays:
            mvp_uniform.write(mvp_bytes)
            vertex_array.render(moderngl.TRIANGLES)
        ctx.disable(moderngl.DEPTH_TEST)

    return moderngl_loop


def own_colours(n):
    return [((i % 7) / 7.0, (i % 5) / 5.0, (i % 3) / 3.0) for i in range(n)]


def tinted_picture_of(kind, n):
    """The scene of "engine" with the tint program: one colour set once in the
    program ("tint"), or a colour of each object's own, set with set_uniform
    ("own tint") or by a Python callback that also sets "mvp" ("tint callback");
    with " equal" after the kind, every object's own colour is the one colour."""
    import tspy

    equal = kind.endswith(" equal")
    kind = kind[:-len(" equal")] if equal else kind
    made = []  # the program, made once the engine has loaded GL
    engine, scene, objects = engine_scene(n, lambda: made.append(tint_program()) or made[0])
    program = made[0]
    if kind == "tint":
        program.bind()
        program.uniform_variable("tint").set(tspy.Vec3(*TRIANGLE_COLOR))
        program.unbind()
        return engine.redraw
    colours = [tspy.Vec3(*colour) for colour in ([TRIANGLE_COLOR] * n if equal else own_colours(n))]
    if kind == "own tint":
        for obj, colour in zip(objects, colours):
            obj.set_uniform("tint", colour)
        return engine.redraw
    matrix = scene.get_camera().model_view_projection_matrix()

    def upload_with(colour):
        def upload(shader_prog):
            shader_prog.uniform_variable("mvp").set(matrix)
            shader_prog.uniform_variable("tint").set(colour)
        return upload

    for obj, colour in zip(objects, colours):
        obj.set_uniforms_callback(upload_with(colour))
    return engine.redraw


def measure_in_context(make_picture, n, pictures, summary):
    """One measurement in a process of its own, so no loop shares the driver or
    the heap with another's objects: prints, as JSON, the ns per object of the
    picture `make_picture()` returns and summary(RGB bytes of the last picture)."""
    os.environ.setdefault("PYOPENGL_PLATFORM", "egl")
    sys.path.insert(0, os.path.join(BUILD, "bindings"))
    sys.path.insert(0, ROOT)
    from tessor import HeadlessContext
    from OpenGL import GL

    context = HeadlessContext(SURFACE, SURFACE)
    picture = make_picture()
    figure = median_ns_per_object(picture, n, pictures, GL.glFinish)
    pixels = bytes(GL.glReadPixels(0, 0, SURFACE, SURFACE, GL.GL_RGB, GL.GL_UNSIGNED_BYTE))
    del picture
    context.destroy()
    print(json.dumps({"ns": figure, **summary(pixels)}))


def worker(kind, n, pictures):
    measure_in_context(lambda: picture_of(kind, n), n, pictures,
                       lambda pixels: {"picture": hashlib.sha1(pixels).hexdigest()})


def camera_mvp(position, look_at, up, width, height):
    """The camera's matrix from the tests' reference implementation of the camera maths."""
    sys.path.insert(0, os.path.join(ROOT, "tests", "python"))
    from helpers import mvp

    return mvp(*([v.x, v.y, v.z] for v in (position, look_at, up)), width, height)


# numpy's BLAS threads would otherwise spin beside the driver's on a small machine.
QUIET_ENV = dict(os.environ, OPENBLAS_NUM_THREADS="1", OMP_NUM_THREADS="1")


def json_of_last_line(command):
    out = subprocess.run(command, check=True, capture_output=True, text=True, env=QUIET_ENV).stdout
    return json.loads(out.splitlines()[-1])


def run_worker(kind, n, pictures, script=__file__):
    """`worker(kind, n, pictures)` of `script`, in a process of its own."""
    return json_of_last_line([sys.executable, os.path.abspath(script), "--worker", kind, str(n), str(pictures)])


def run_baseline(n, pictures, baseline="draw_objects_baseline"):
    return json_of_last_line([os.path.join(BUILD, "benchmarks", baseline), str(pictures), str(n)])


def parse_arguments(description, argv):
    """The options both benchmarks take; a --worker call is answered here and gives None."""
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument("--pictures", type=int, default=40, help="pictures timed per process")
    parser.add_argument("--rounds", type=int, default=3, help="processes per figure, run round-robin")
    parser.add_argument("--sizes", default="1000,10000", help="object counts, comma-separated")
    parser.add_argument("--worker", nargs=3, metavar=("KIND", "N", "PICTURES"), help=argparse.SUPPRESS)
    return parser.parse_args(argv)


def main(argv=None):
    args = parse_arguments(__doc__.splitlines()[0], argv)
    if args.worker:
        worker(args.worker[0], int(args.worker[1]), int(args.worker[2]))
        return
    sizes = [int(s) for s in args.sizes.split(",")]

    print("building build/bench ...", file=sys.stderr, flush=True)
    build("draw_objects_baseline")
    kinds = ["engine", "Object.draw", "moderngl", "callback", "tint", "own tint", "tint callback", "moderngl own tint",
             "own tint equal", "tint callback equal", "moderngl own tint equal", "pick"]
    figures = {(n, k): [] for n in sizes for k in kinds + ["minimal", "baseline", "engine C++"]}
    allocations = {}
    same_pictures = {}
    pictures_seen = {}
    own_pictures_seen = {}
    # Round-robin, so that a change in the machine's load touches every column alike.
    for round_number in range(args.rounds):
        print(f"round {round_number + 1} of {args.rounds} ...", file=sys.stderr, flush=True)
        for n in sizes:
            row = run_baseline(n, args.pictures)
            figures[(n, "baseline")].append(row["baseline_ns"])
            figures[(n, "minimal")].append(row["minimal_ns"])
            same_pictures[n] = same_pictures.get(n, True) and row["same_pictures"]
            figures[(n, "engine C++")].append(row["engine_cpp_ns"])
            allocations[n] = (row["baseline_allocations"], row["engine_allocations"])
            for kind in kinds:
                result = run_worker(kind, n, args.pictures)
                figures[(n, kind)].append(result["ns"])
                # The one-colour loops draw one picture, the own-colour ones another.
                if kind in ("own tint", "tint callback", "moderngl own tint"):
                    own_pictures_seen.setdefault(n, set()).add(result["picture"])
                elif kind != "pick":
                    pictures_seen.setdefault(n, set()).add(result["picture"])

    def med(n, kind):
        return statistics.median(figures[(n, kind)])

    print(f"draw_objects: ns per object; median over {args.rounds} processes of the median of "
          f"{args.pictures} pictures; {SURFACE}x{SURFACE} surface")
    columns = ["engine", "minimal", "baseline", "engine C++", "Object.draw", "moderngl", "callback", "tint",
               "own tint", "tint callback", "moderngl own tint", "own tint equal", "tint callback equal",
               "moderngl own tint equal", "pick"]
    width = max(len(c) for c in columns)
    print("{:>7}".format("N") + "".join(f" {c:>{width}}" for c in columns))
    for n in sizes:
        print(f"{n:>7}" + "".join(f" {med(n, c):>{width}.0f}" for c in columns))
    # "engine C++" and "minimal" run interleaved in one process: their ratio is the
    # steadiest on a busy machine.
    ratios = [("engine/minimal", "engine", "minimal"), ("engine C++/minimal", "engine C++", "minimal"),
              ("engine/baseline", "engine", "baseline"), ("engine/moderngl", "engine", "moderngl"),
              ("callback/minimal", "callback", "minimal"),
              # Targets: own values at most 1.3 times none, a callback per object at
              # least 3 times own values, a pick at most one redraw.
              ("own tint/tint", "own tint", "tint"), ("tint callback/own tint", "tint callback", "own tint"),
              # The driver's own cost of a uniform that changes between draws.
              ("own tint/moderngl own", "own tint", "moderngl own tint"),
              # The same two targets with that cost left out.
              ("own equal/tint", "own tint equal", "tint"),
              ("callback equal/own equal", "tint callback equal", "own tint equal"),
              ("own equal/moderngl own equal", "own tint equal", "moderngl own tint equal"),
              ("pick/engine", "pick", "engine")]
    width = max(len(name) for name, _, _ in ratios)
    print("{:>7}".format("N") + "".join(f" {name:>{width}}" for name, _, _ in ratios))
    for n in sizes:
        print(f"{n:>7}" + "".join(f" {med(n, a) / med(n, b):>{width}.2f}" for _, a, b in ratios))
    for n in sizes:
        if not same_pictures[n]:
            print(f"warning: the C++ loops and the engine drew different pictures at N={n}")
    for n in sizes:
        if len(pictures_seen[n]) != 1 or len(own_pictures_seen[n]) != 1:
            print(f"warning: the Python-side loops drew different pictures at N={n}")
    print("heap allocations on the drawing thread during one picture, C++ harness (baseline / engine):")
    for n in sizes:
        base, engine = allocations[n]
        print(f"{n:>7}   {base} / {engine}   -> the engine adds {(engine - base) / n:.3f} per object "
              "(the rest is the driver's own)")


if __name__ == "__main__":
    main()
