"""What the benchmark scripts share: the Release build they run (the tspy module
and the native baselines, in build/bench) and the timer of a repeated call."""

import os
import random
import subprocess
import sys
import statistics
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build", "bench")


def build(*targets, build_dir=BUILD):
    """Builds tspy, tessor._native and `targets` (Release) in `build_dir` and puts that module first
    on sys.path. The configure step runs every time: it is cheap, and it keeps the
    module built for the interpreter running the benchmark. Two jobs, as the
    machines the benchmarks run on are small and shared."""
    import pybind11

    subprocess.run(["cmake", "-S", ROOT, "-B", build_dir, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                    "-DTESSOR_BUILD_BINDINGS=ON", "-DTESSOR_BUILD_BENCHMARKS=ON",
                    f"-Dpybind11_DIR={pybind11.get_cmake_dir()}", f"-DPython_EXECUTABLE={sys.executable}"],
                   check=True, stdout=subprocess.DEVNULL)
    # tessor_native too: tessor.Texture must come from a module on this build's
    # engine library, not from an installed tessor with an engine of its own.
    subprocess.run(["cmake", "--build", build_dir, "-j", "2", "--target", "tspy", "tessor_native", *targets], check=True,
                   stdout=subprocess.DEVNULL)
    sys.path.insert(0, os.path.join(build_dir, "bindings"))


def timings(call, repetitions, finish, warm_ups=1):
    """Seconds of each of `repetitions` calls of `call`, each timed until `finish()`
    returns, after `warm_ups` untimed calls (shader variants, driver caches, the
    allocator's first touch). What a call returns is dropped after its time is
    taken, so no timing holds the previous call's clean-up."""
    for _ in range(warm_ups):
        call()
        finish()
    times = []
    for _ in range(repetitions):
        start = time.perf_counter()
        result = call()
        finish()
        times.append(time.perf_counter() - start)
        del result
    return times


def interleaved_medians(calls, rounds, finish, warm_ups=2):
    """Median seconds of each of `calls` (name: call, or name: (call, drop)),
    timed one after another in every round, so that all of them share the
    machine's quieter and busier moments. Each call is timed until `finish()`
    returns; `drop(result)` runs after its time is taken (releases what the
    call made, where dropping the result does not). The order is shuffled in
    every round (the same shuffles in every run): what a call costs depends on
    what ran just before it (where the allocator puts the memory the previous
    call gave back), and a fixed order would hand every call the same predecessor."""
    entries = {name: entry if isinstance(entry, tuple) else (entry, lambda result: None)
               for name, entry in calls.items()}
    for call, drop in entries.values():
        for _ in range(warm_ups):
            drop(call())
            finish()
    times = {name: [] for name in entries}
    order = list(entries)
    shuffles = random.Random(0)
    for _ in range(rounds):
        shuffles.shuffle(order)
        for name in order:
            call, drop = entries[name]
            start = time.perf_counter()
            result = call()
            finish()
            times[name].append(time.perf_counter() - start)
            drop(result)
            del result
    return {name: statistics.median(values) for name, values in times.items()}


def built_context(width, height):
    """Builds what the benchmarks run (`build()`), puts the repository's tessor
    first on sys.path, and returns a current tessor.HeadlessContext of
    width × height, with tspy checked to come from the build."""
    build()
    os.environ.setdefault("PYOPENGL_PLATFORM", "egl")
    sys.path.insert(1, ROOT)
    import tspy
    from tessor import HeadlessContext

    assert os.path.dirname(tspy.__file__) == os.path.join(BUILD, "bindings"), tspy.__file__
    return HeadlessContext(width, height)
