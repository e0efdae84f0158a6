"""Lifetime benchmark: many create-and-drop cycles of every class, and what they
leave behind.

    python3 benchmarks/lifetime.py [--cycles 100000] [--every 100]

Every cycle builds one whole graph (engine, frame, scene, its camera under a
mouse controller, one object of every factory and one with a callback and a
texture, all drawn once) whose objects share a program made once; every `--every`-th cycle
also builds the graph around a program of its own and runs each single-class
cycle of tests/python/lifetime_cycles.py (shaders and programs, their compile
and link failures, uniforms, refused arguments, the default program, ...), so
that compiling, which costs most, is sampled without taking the whole run.
Each cycle ends with glFinish, as a host's buffer swap ends a picture.

After a warm-up it prints the wall time of the cycles; the GL names created in
each name space, how many were deleted and how many still denote an object
(leaked); the C heap, the Python heap (tracemalloc) and the resident size at
the start and at the end; and the changes in references to each tspy class,
to the shared arguments and callbacks, and in GC-tracked objects by type.

The expected column is what the cycles' own accounts say each name space
should see; a difference from it is shown, not judged: the exit status is 1
when a GL name still denotes an object, a GL error is left pending or a
reference changed, and 0 otherwise. It builds the module first (build/bench,
a Release build).
"""

import argparse
import os
import sys
import time
import tracemalloc

from bench_common import ROOT, build

WARM_UP = 200


def kib(value):
    return f"{value / 1024:,.1f} KiB"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cycles", type=int, default=100_000)
    parser.add_argument("--every", type=int, default=100, help="compile and run every single-class cycle every N")
    args = parser.parse_args()

    build()
    os.environ.setdefault("PYOPENGL_PLATFORM", "egl")
    sys.path.insert(0, ROOT)
    sys.path.insert(0, os.path.join(ROOT, "tests", "python"))
    from tessor import HeadlessContext

    context = HeadlessContext(64, 64)
    try:
        return run(args.cycles, args.every)
    finally:
        context.destroy()


def run(cycles, every):
    """Runs the cycles in the current context (tests/python must be on sys.path),
    prints the accounts and returns the exit status: 0 when no GL name is left
    denoting an object, no GL error is left pending and no reference changed."""
    import tspy
    from lifetime_cycles import CASES, FULL_GRAPH_NAMES, Inputs, full_graph, names_per_space, own_program
    from lifetime_probe import (NAME_SPACES, GLNameWindow, c_heap_bytes, gl_library, python_changes,
                                python_heap_bytes, python_snapshot, resident_bytes)

    print(f"tspy from {tspy.__file__}")
    host_engine = tspy.Engine()
    finish = gl_library().glFinish
    inputs = Inputs()
    shared_program = own_program(inputs)

    def cycle(n):
        full_graph(inputs, shared_program)
        if n % every == 0:
            full_graph(inputs)
            for case, _ in CASES:
                case(inputs)
        finish()

    for n in range(WARM_UP):
        cycle(n)

    tracemalloc.start()
    window = GLNameWindow()
    python_snapshot(tspy, inputs.watched())  # the snapshot's own first-use caches
    python_before = python_snapshot(tspy, inputs.watched())
    memory_before = (c_heap_bytes(), python_heap_bytes(), resident_bytes())
    start = time.perf_counter()
    for n in range(cycles):
        cycle(n)
    seconds = time.perf_counter() - start
    python_after = python_snapshot(tspy, inputs.watched())
    memory_after = (c_heap_bytes(), python_heap_bytes(), resident_bytes())
    window.close()
    tracemalloc.stop()

    sampled = (cycles + every - 1) // every
    expected = names_per_space(FULL_GRAPH_NAMES["given program"], cycles)
    for counts in [FULL_GRAPH_NAMES["own program"]] + [names for _, names in CASES]:
        for space, count in names_per_space(counts, sampled).items():
            expected[space] += count
    created, live = window.created(), window.live()
    leaked = {space: len(live.get(space, [])) for space in NAME_SPACES}

    print(f"{cycles:,} cycles ({sampled:,} of them compiling and running every single-class cycle) "
          f"in {seconds:.1f} s, {seconds / cycles * 1e3:.2f} ms per cycle")
    print(f"{'GL names':<22}{'created':>12}{'expected':>12}{'deleted':>12}{'leaked':>8}")
    for space in NAME_SPACES:
        print(f"{space:<22}{created[space]:>12,}{expected[space]:>12,}{created[space] - leaked[space]:>12,}"
              f"{leaked[space]:>8,}")
    if "errors" in live:
        print(f"GL errors left pending: {live['errors']}")
    print(f"{'memory':<22}{'start':>16}{'end':>16}{'change':>16}")
    for label, before, after in zip(("C heap", "Python heap", "resident"), memory_before, memory_after):
        print(f"{label:<22}{kib(before):>16}{kib(after):>16}{kib(after - before):>16}")
    changes = python_changes(python_before, python_after)
    print(f"reference changes: {changes if changes else 'none'}")
    return 0 if not live and not changes else 1


if __name__ == "__main__":
    sys.exit(main())
