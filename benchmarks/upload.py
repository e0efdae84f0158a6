"""Upload benchmark: 1,000,000 vertices with one colour into a tspy.Buffer, from
a float32 numpy array and from a list of Vec3, beside a C++ baseline that fills
the same interleaved records by hand and calls glBufferData; and 1,000,000
positions written into an existing buffer with Buffer.update, beside a C++
baseline that calls glBufferSubData with the same bytes.

    python3 benchmarks/upload.py [--vertices N] [--repetitions R]

Builds what it runs first (Release, in build/bench), then prints
the median of R runs of each path and its ratio to the baseline.
"""

import argparse
import os
import statistics
import subprocess
import sys

from bench_common import BUILD, ROOT, build, timings


def baseline_ms(vertices, repetitions, *mode):
    result = subprocess.run([os.path.join(BUILD, "benchmarks", "upload_baseline"), str(vertices), str(repetitions),
                             *mode], check=True, capture_output=True, text=True)
    return float(result.stdout)


def median_ms(call, repetitions, finish):
    return statistics.median(timings(call, repetitions, finish)) * 1000.0


def python_paths(vertices, repetitions):
    os.environ.setdefault("PYOPENGL_PLATFORM", "egl")
    sys.path.insert(0, ROOT)
    import numpy as np
    from OpenGL import GL

    from tessor import HeadlessContext
    import tspy

    assert os.path.dirname(tspy.__file__) == os.path.join(BUILD, "bindings"), tspy.__file__
    context = HeadlessContext(1, 1)
    try:
        tspy.Engine()
        positions = np.random.default_rng(7).uniform(-1.0, 1.0, (vertices, 3)).astype(np.float32)
        positions64 = positions.astype(np.float64)
        vec3s = [tspy.Vec3(*row) for row in positions.tolist()]
        color = tspy.Vec3(0.2, 0.6, 1.0)

        def conversion_only():
            # The list is converted in full, then the call is refused before any GL work.
            try:
                tspy.Buffer(vec3s, [], color)
            except ValueError:
                return None
            raise AssertionError("Buffer() took too few vectors")

        # Written in place: a position-only buffer holds nothing but the positions,
        # so the update is one glBufferSubData straight from the array; a coloured
        # one interleaves them, and each position is written into its record.
        positions_only, coloured = tspy.Buffer(positions), tspy.Buffer(positions, color)
        updates = {
            "Buffer(positions).update(0, float32 array)": median_ms(lambda: positions_only.update(0, positions),
                                                                    repetitions, GL.glFinish),
            "Buffer(positions, color).update(0, ...)": median_ms(lambda: coloured.update(0, positions), repetitions,
                                                                 GL.glFinish),
        }
        return updates, {
            "Buffer(float32 array, color)": median_ms(lambda: tspy.Buffer(positions, color), repetitions,
                                                      GL.glFinish),
            "Buffer(float64 array, color)": median_ms(lambda: tspy.Buffer(positions64, color), repetitions,
                                                      GL.glFinish),
            "Buffer(list of Vec3, color)": median_ms(lambda: tspy.Buffer(vec3s, color), repetitions, GL.glFinish),
            "  of which converting the list": median_ms(conversion_only, repetitions, lambda: None),
        }
    finally:
        context.destroy()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--vertices", type=int, default=1_000_000)
    parser.add_argument("--repetitions", type=int, default=7)
    args = parser.parse_args()

    build("upload_baseline")
    base = baseline_ms(args.vertices, args.repetitions)
    update_base = baseline_ms(args.vertices, args.repetitions, "update")
    updates, paths = python_paths(args.vertices, args.repetitions)

    print(f"Upload of {args.vertices:,} vertices with one colour (24-byte records), "
          f"median of {args.repetitions} runs")
    print(f"{'path':<44}{'ms':>10}{'x baseline':>12}")
    print(f"{'C++: fill records + glBufferData':<44}{base:>10.2f}{1.0:>12.2f}")
    for name, ms in paths.items():
        print(f"{name:<44}{ms:>10.2f}{ms / base:>12.2f}")
    per_vertex = paths["  of which converting the list"] / args.vertices * 1e6
    print(f"The list is converted element by element into a std::vector<glm::vec3> before the upload starts: "
          f"{per_vertex:.0f} ns per Vec3.")
    print()
    print(f"Update of {args.vertices:,} positions in place (12 bytes each), median of {args.repetitions} runs")
    print(f"{'path':<44}{'ms':>10}{'x baseline':>12}")
    print(f"{'C++: glBufferSubData of the same bytes':<44}{update_base:>10.2f}{1.0:>12.2f}")
    for name, ms in updates.items():
        print(f"{name:<44}{ms:>10.2f}{ms / update_base:>12.2f}")


if __name__ == "__main__":
    main()
