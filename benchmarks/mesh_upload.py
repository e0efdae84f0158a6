"""Mesh benchmark: a real-sized mesh (the demo's torus knot, 72,000 triangles,
36,661 vertices, made by tessor.demo_mesh) uploaded as positions, normals and
indices, into a tspy.Buffer (as load_mesh does, each array in a GL buffer of
its own; and as interleaved records with a colour) and into moderngl buffers of
the same arrays, in one process on one context; and tessor.load_mesh of the knot saved as a GLB file
beside trimesh's own load of that file plus the moderngl upload.

    python3 benchmarks/mesh_upload.py [--rings R] [--sides S] [--repetitions N] [--load-repetitions M]

Builds what it runs first (Release, in build/bench), then prints the median of
each path, timed in turns with the others, and the ratios.
"""

import argparse
import os
import sys
import tempfile

from bench_common import BUILD, ROOT, build, interleaved_medians


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rings", type=int, default=600)
    parser.add_argument("--sides", type=int, default=60)
    parser.add_argument("--repetitions", type=int, default=301, help="rounds of the upload timings")
    parser.add_argument("--load-repetitions", type=int, default=31, help="rounds of the file timings")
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
            return (ctx.buffer(positions), ctx.buffer(normals), ctx.buffer(indices))

        def release_moderngl(made):
            for buffer in made:
                buffer.release()

        # Every path is timed once per round, one after another, so that all of
        # them share the machine's quieter and busier moments; what a path made
        # is released after its time is taken, for moderngl as for tessor.
        upload = interleaved_medians({"tessor": tessor_upload, "interleaved": interleaved_upload,
                                      "moderngl": (moderngl_upload, release_moderngl)},
                                     args.repetitions, GL.glFinish)
        upload_tessor, upload_moderngl = upload["tessor"] * 1e3, upload["moderngl"] * 1e3
        upload_interleaved = upload["interleaved"] * 1e3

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
                return made

            load = interleaved_medians({"load_mesh": lambda: load_mesh(path),
                                        "trimesh": (trimesh_and_upload, release_moderngl)},
                                       args.load_repetitions, GL.glFinish)
            load_ms, trimesh_ms = load["load_mesh"] * 1e3, load["trimesh"] * 1e3
        vertices, triangles = len(positions), len(indices) // 3
        ctx.release()
    finally:
        context.destroy()

    print(f"Mesh of {vertices:,} vertices and {triangles:,} triangles: positions, normals, 32-bit indices; "
          f"medians of {args.repetitions} rounds (uploads) and {args.load_repetitions} (files), "
          "the paths of a table taking turns")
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
