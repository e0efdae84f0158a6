"""Cost of one UniformVariable.set call for the values a uniforms callback passes most.

    python3 benchmarks/uniform_set.py [--rounds R] [--baseline BINDINGS_DIR] [--bindings BINDINGS_DIR]

Each value goes to "mvp" of the default program, bound, on a 16 × 16 headless
surface (EGL pbuffer):

  Mat4           a camera's model-view-projection matrix
  array (4, 4)   a float32 numpy array of shape (4, 4)
  float          a float, which `set` hands to pybind11's overloads (the type
                 check refuses it, so the figure is the cost of the refusal)

Each figure is the best over R rounds (in a process of its own each, the
processes round-robin) of the best of several timeit repeats, in ns of the
process's CPU time per call.
The baseline is the plain path: the same call through pybind11's function of
the overloads (`UniformVariable.set.__self__`), timed in the same processes.
With --baseline, the module built in BINDINGS_DIR (for instance another
checkout's build/dev/bindings, built for this interpreter) is timed the same
way, alternating with this one, and the ratios new ÷ old are printed too.
With --bindings, the module in that directory is the new one, and nothing is
built (build/bench is a Release build; give a Release build here too).
"""

import argparse
import json
import os
import subprocess
import sys
import time
import timeit

from bench_common import BUILD, ROOT, build

SURFACE = 16
CASES = ("Mat4", "array (4, 4)", "float")


def measure(calls_per_repeat=20000, repeats=5):
    """In a child process: prints, as JSON, the ns per call of each case through
    `set` and, where the module has one, through the plain path."""
    import numpy as np
    import tspy

    sys.path.insert(0, ROOT)
    from tessor import HeadlessContext

    context = HeadlessContext(SURFACE, SURFACE)
    tspy.Engine()
    program = tspy.ShaderProg.create_default()
    mvp = program.uniform_variable("mvp")
    values = {"Mat4": tspy.Camera().model_view_projection_matrix(), "array (4, 4)": np.eye(4, dtype=np.float32),
              "float": 1.0}
    plain = getattr(type(mvp).set, "__self__", None)
    plain = plain if callable(plain) else None
    program.bind()

    def best_ns(call):
        # CPU time of this process: the machines the benchmarks run on are
        # shared, and time spent waiting for a core is no cost of the call.
        times = timeit.repeat(call, number=calls_per_repeat, repeat=repeats, timer=time.process_time)
        return min(times) / calls_per_repeat * 1e9

    def entry_call(value):
        def call():
            try:
                mvp.set(value)
            except RuntimeError:
                pass
        return call

    def plain_call(value):
        def call():
            try:
                plain(mvp, value)
            except RuntimeError:
                pass
        return call

    figures = {}
    for case in CASES:
        figures[case] = {"set": best_ns(entry_call(values[case]))}
        if plain is not None:
            figures[case]["plain"] = best_ns(plain_call(values[case]))
    program.unbind()
    context.destroy()
    print(json.dumps(figures))


def run(bindings_dir):
    env = dict(os.environ, PYTHONPATH=os.pathsep.join([bindings_dir, os.path.dirname(os.path.abspath(__file__))]))
    output = subprocess.run([sys.executable, os.path.abspath(__file__), "--measure"], env=env, check=True,
                            capture_output=True, text=True).stdout
    return json.loads(output.strip().splitlines()[-1])


def best(rounds, module, case, path):
    values = [figures[case][path] for figures in rounds[module] if path in figures[case]]
    return min(values) if values else None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--baseline", metavar="BINDINGS_DIR")
    parser.add_argument("--bindings", metavar="BINDINGS_DIR")
    parser.add_argument("--measure", action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.measure:
        measure()
        return
    if args.bindings is None:
        build()
    modules = {"new": os.path.abspath(args.bindings or os.path.join(BUILD, "bindings"))}
    if args.baseline:
        modules["old"] = os.path.abspath(args.baseline)
    rounds = {name: [] for name in modules}
    for _ in range(args.rounds):
        for name, directory in modules.items():
            rounds[name].append(run(directory))

    print(f"ns per call, best of {args.rounds} rounds")
    header = f"{'':14}{'set':>9}{'plain':>9}{'set ÷ plain':>13}"
    if args.baseline:
        header += f"{'old set':>10}{'new ÷ old':>11}"
    print(header)
    for case in CASES:
        entry, plain = best(rounds, "new", case, "set"), best(rounds, "new", case, "plain")
        line = f"{case:14}{entry:9.0f}{plain:9.0f}{entry / plain:13.2f}"
        if args.baseline:
            old = best(rounds, "old", case, "set")
            line += f"{old:10.0f}{entry / old:11.2f}"
        print(line)


if __name__ == "__main__":
    main()
