"""Times BuiltinObjects.sphere (generation plus upload) at detalisation 8 and 9
beside two floors for the same number of bytes of vertex records and indices:
- memory: a C++ program that only allocates and writes them (memory bandwidth);
- GL: new GL buffers of those sizes filled through a mapping, with nothing
  generated. The driver allocates and zero-fills every new store (llvmpipe
  on fresh pages), which on its own costs several times the memory floor.

    python3 benchmarks/sphere.py [--repeats N] [--build-dir DIR]

Builds the module and the floor program (Release) in DIR first, default
build/bench, and uses that module, not an installed one.
"""

import argparse
import ctypes
import os
import statistics
import subprocess
import sys
import time

from bench_common import BUILD, ROOT, build, timings

DETALISATIONS = (8, 9)
RECORD_BYTES = 24  # position and colour, three floats each
INDEX_BYTES = 4


def sphere_counts(detalisation):
    """(vertices, triangles) of the icosphere at a detalisation."""
    triangles = 20 * 4 ** (detalisation - 1)
    return 12 + triangles - 20, triangles


def time_sphere(tspy, GL, program, detalisation, repeats):
    """Median and fastest seconds of one factory call, the GL work finished."""
    def sphere():
        return tspy.BuiltinObjects.sphere(tspy.Vec3(0.5, -1.0, 2.0), 1.5, tspy.Vec3(0.2, 0.6, 1.0), detalisation,
                                          program)

    times = timings(sphere, repeats, GL.glFinish, warm_ups=0)
    return statistics.median(times), min(times)


def time_gl_floor(GL, detalisation, repeats):
    vertices, triangles = sphere_counts(detalisation)
    sizes = (vertices * RECORD_BYTES, triangles * 3 * INDEX_BYTES)
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        names = GL.glGenBuffers(2)
        for name, size in zip(names, sizes):
            GL.glBindBuffer(GL.GL_ARRAY_BUFFER, name)
            GL.glBufferData(GL.GL_ARRAY_BUFFER, size, None, GL.GL_STATIC_DRAW)
            store = GL.glMapBufferRange(GL.GL_ARRAY_BUFFER, 0, size,
                                        GL.GL_MAP_WRITE_BIT | GL.GL_MAP_INVALIDATE_BUFFER_BIT)
            ctypes.memset(store, 0x3F, size)
            GL.glUnmapBuffer(GL.GL_ARRAY_BUFFER)
        GL.glBindBuffer(GL.GL_ARRAY_BUFFER, 0)
        GL.glFinish()
        times.append(time.perf_counter() - start)
        GL.glDeleteBuffers(2, names)
    return statistics.median(times), min(times)


def time_memory_floor(build_dir, detalisation, repeats):
    vertices, triangles = sphere_counts(detalisation)
    floor = os.path.join(build_dir, "benchmarks", "sphere_floor")
    out = subprocess.run([floor, str(vertices * RECORD_BYTES), str(triangles * 3 * INDEX_BYTES), str(repeats)],
                         check=True, capture_output=True, text=True).stdout.split()
    return float(out[0]), float(out[1])


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--repeats", type=int, default=9)
    parser.add_argument("--build-dir", default=BUILD)
    args = parser.parse_args(argv)

    build("sphere_floor", build_dir=args.build_dir)
    os.environ.setdefault("PYOPENGL_PLATFORM", "egl")
    sys.path.insert(0, ROOT)
    import tspy
    from OpenGL import GL

    from tessor import HeadlessContext

    context = HeadlessContext(64, 64)
    try:
        tspy.Engine()
        # One program for every call, so that the timings hold no shader compilation.
        program = tspy.ShaderProg.create_default()
        print("times in ms and ratios of the sphere to each floor: median (best) of", args.repeats, "runs")
        columns = ("sphere", "memory floor", "GL floor", "/ memory", "/ GL")
        print(f"{'detalisation':>12} {'triangles':>10} {'MB':>5}" + "".join(f"{c:>16}" for c in columns))
        for detalisation in DETALISATIONS:
            vertices, triangles = sphere_counts(detalisation)
            megabytes = (vertices * RECORD_BYTES + triangles * 3 * INDEX_BYTES) / 1e6
            sphere = time_sphere(tspy, GL, program, detalisation, args.repeats)
            memory = time_memory_floor(args.build_dir, detalisation, args.repeats)
            gl_floor = time_gl_floor(GL, detalisation, args.repeats)
            times = "".join(f"{t[0] * 1e3:>8.2f} ({t[1] * 1e3:>5.2f})" for t in (sphere, memory, gl_floor))
            ratios = "".join(f"{sphere[0] / f[0]:>9.2f} ({sphere[1] / f[1]:>4.2f})" for f in (memory, gl_floor))
            print(f"{detalisation:>12} {triangles:>10,} {megabytes:>5.1f}{times}{ratios}")
        print("target: within 2x of the memory floor")
    finally:
        context.destroy()


if __name__ == "__main__":
    main()
