"""Mesh file benchmark: tessor.load_mesh of a bunny-sized OBJ file without
normals (the demo's torus knot from tessor.demo_mesh, 36,661 vertices and
72,000 triangles, positions and faces only), in a process where scipy imports
and in one where it does not, timed in turns; prints both medians and the
ratio without / with scipy.

    python3 benchmarks/mesh_load.py [--rings R] [--sides S] [--rounds N]

Runs the tspy the interpreter imports (the installed one): the time is
trimesh's parse and the normals numpy works out, not the engine's upload.
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PATHS = ("with scipy", "without scipy")


def write_obj(path, rings, sides):
    import numpy as np

    sys.path.insert(0, ROOT)
    from tessor.demo_mesh import knot_arrays

    arrays = knot_arrays(rings, sides)
    with open(path, "w") as obj:
        np.savetxt(obj, arrays["positions"], fmt="v %.6f %.6f %.6f")
        np.savetxt(obj, arrays["faces"] + 1, fmt="f %d %d %d")
    return len(arrays["positions"]), len(arrays["faces"])


class _NoScipy:
    """Makes scipy look missing to the import system, as where it is not installed."""

    def find_spec(self, name, path=None, target=None):
        if name.split(".")[0] == "scipy":
            raise ModuleNotFoundError(f"No module named {name!r}", name=name)
        return None


def worker(path, hide_scipy):
    """Loads `path` once for every line read, answering with the seconds it took."""
    if hide_scipy:
        sys.meta_path.insert(0, _NoScipy())
    sys.path.insert(0, ROOT)
    import tessor

    with tessor.Offscreen(8, 8):
        for _ in sys.stdin:
            start = time.perf_counter()
            objects = tessor.load_mesh(path)
            seconds = time.perf_counter() - start
            del objects
            print(seconds, flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rings", type=int, default=600)
    parser.add_argument("--sides", type=int, default=60)
    parser.add_argument("--rounds", type=int, default=15)
    parser.add_argument("--worker", choices=PATHS, help=argparse.SUPPRESS)
    parser.add_argument("--file", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.worker:
        worker(args.file, args.worker == "without scipy")
        return

    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "knot.obj")
        vertices, triangles = write_obj(path, args.rings, args.sides)
        workers = {name: subprocess.Popen([sys.executable, __file__, "--worker", name, "--file", path],
                                          stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
                   for name in PATHS}
        times = {name: [] for name in PATHS}
        try:
            # A warm-up load each, then the rounds, the order alternating.
            for round_ in range(args.rounds + 1):
                for name in PATHS if round_ % 2 else reversed(PATHS):
                    workers[name].stdin.write("load\n")
                    workers[name].stdin.flush()
                    seconds = float(workers[name].stdout.readline())
                    if round_:
                        times[name].append(seconds)
        finally:
            for process in workers.values():
                process.stdin.close()
                process.wait()
    medians = {name: statistics.median(values) for name, values in times.items()}
    print(f"load_mesh of an OBJ file without normals ({vertices} vertices, {triangles} triangles), "
          f"median of {args.rounds}:")
    for name in PATHS:
        print(f"  {name:14} {medians[name] * 1000:8.1f} ms")
    print(f"  without / with scipy: {medians['without scipy'] / medians['with scipy']:.2f} x")


if __name__ == "__main__":
    main()
