"""Mesh benchmark: a real-sized mesh (the demo's torus knot, 72,000 triangles,
36,661 vertices, made by tessor.demo_mesh) uploaded as positions, normals and
indices, into a tspy.Buffer (as load_mesh does, each array in a GL buffer of
its own; and as interleaved records with a colour) and into moderngl buffers of
the same arrays, in one process on one context; and tessor.load_mesh of the knot saved as a GLB file
beside trimesh's own load of that file plus the moderngl upload.

    python3 benchmarks/mesh_upload.py [--rings R] [--sides S] [--repetitions N]

Builds what it runs first (Release, in build/bench), then prints the median of
N runs of each path and the ratios.
"""

import argparse
import os
import statistics
import sys
import tempfile

from bench_common import BUILD, ROOT, build, timings


def median_ms(call, repetitions, finish):
    return statistics.median(timings(call, repetitions, finish, warm_ups=2)) * 1000.0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rings", type=int, default=600)
    parser.add_argument("--sides", type=int, default=60)
    parser.add_argument("--repetitions", type=int, default=15)
    args = parser.parse_args()

    build()
    os.environ.setdefault("PYOPENGL_PLATFORM", "egl")
    sys.path.insert(1, ROOT)
    import moderngl
    import trimesh
    from OpenGL import GL

    import tspy
    from tessor import HeadlessContext, load_mesh
    from tessor.demo_mesh import knot_arrays, save_knot

    assert os.path.dirname(tspy.__file__) == os.path.join(BUILD, "bindings"), tspy.__file__
    context = HeadlessContext(1, 1)
    try:
        tspy.Engine()
        ctx = moderngl.create_context()
        arrays = knot_arrays(args.rings, args.sides)
        positions, normals = arrays["positions"], arrays["normals"]
        indices = arrays["faces"].reshape(-1)
        white = tspy.Vec3(1, 1, 1)

        def tessor_upload():
            # What tessor.load_mesh does: each array into a GL buffer of its own.
            buffer = tspy.Buffer(positions)
            buffer.set_attribute(7, normals)
            buffer.add_index_buffer(indices)
            return buffer

        def interleaved_upload():
            buffer = tspy.Buffer(positions, normals, white)
            buffer.add_index_buffer(indices)
            return buffer

        def moderngl_upload():
            made = (ctx.buffer(positions), ctx.buffer(normals), ctx.buffer(indices))
            return made

        def release_moderngl(made):
            for buffer in made:
                buffer.release()

        def moderngl_timed():
            release_moderngl(moderngl_upload())

        # Alternate the two so that neither gets the quieter moments of the machine.
        tessor_ms, interleaved_ms, moderngl_ms = [], [], []
        for _ in range(3):
            tessor_ms.append(median_ms(tessor_upload, args.repetitions, GL.glFinish))
            interleaved_ms.append(median_ms(interleaved_upload, args.repetitions, GL.glFinish))
            moderngl_ms.append(median_ms(moderngl_timed, args.repetitions, GL.glFinish))
        upload_tessor, upload_moderngl = min(tessor_ms), min(moderngl_ms)
        upload_interleaved = min(interleaved_ms)

        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "knot.glb")
            save_knot(path, args.rings, args.sides)

            def trimesh_and_upload():
                scene = trimesh.load(path, force="scene")
                made = []
                for mesh in scene.geometry.values():
                    made.append(ctx.buffer(mesh.vertices.astype("f4")))
                    made.append(ctx.buffer(mesh.vertex_normals.astype("f4")))
                    made.append(ctx.buffer(mesh.faces.astype("u4")))
                release_moderngl(made)

            load_ms = min(median_ms(lambda: load_mesh(path), 5, GL.glFinish) for _ in range(2))
            trimesh_ms = min(median_ms(trimesh_and_upload, 5, GL.glFinish) for _ in range(2))
        vertices, triangles = len(positions), len(indices) // 3
        ctx.release()
    finally:
        context.destroy()

    print(f"Mesh of {vertices:,} vertices and {triangles:,} triangles: positions, normals, 32-bit indices; "
          f"best median of {args.repetitions} runs")
    print(f"{'path':<58}{'ms':>9}{'ratio':>9}")
    print(f"{'moderngl: three buffers':<58}{upload_moderngl:>9.2f}{1.0:>9.2f}")
    print(f"{'Buffer(positions) + set_attribute(7, normals) + indices':<58}{upload_tessor:>9.2f}"
          f"{upload_tessor / upload_moderngl:>9.2f}")
    print(f"{'Buffer(positions, normals, color) + indices (36-byte records)':<58}{upload_interleaved:>9.2f}"
          f"{upload_interleaved / upload_moderngl:>9.2f}")
    print(f"{'trimesh.load(GLB) + moderngl upload':<58}{trimesh_ms:>9.2f}{1.0:>9.2f}")
    print(f"{'tessor.load_mesh(GLB)':<58}{load_ms:>9.2f}{load_ms / trimesh_ms:>9.2f}")


if __name__ == "__main__":
    main()
