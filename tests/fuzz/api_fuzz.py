"""Property-based fuzzing of the whole tspy surface on the real headless context.

Hypothesis generates sequences of calls (call_steps.py); a worker process
(fuzz_worker.py) with its own EGL context and Engine runs each one and checks, after
every step, that the call returned or raised an ordinary Python exception, that
a successful draw leaves no program in use and no vertex array bound, and that
the mouse controller never puts NaN into a camera that had none. A worker that
dies (signal, abort) or hangs fails the sequence; Hypothesis then shrinks it to
a minimal one, a fresh worker being started after every death.

    python3 tests/fuzz/api_fuzz.py                    # 10,000 sequences
    python3 tests/fuzz/api_fuzz.py --sequences 500 --seed 7

It prints how many sequences ran and failed, with each minimal failing
sequence, and exits 1 if any failed. A Hypothesis run stops at its first
failure, so after one the fuzzer starts another run with the next seed until
the number of sequences is reached (or --max-failures).
"""

import argparse
import contextlib
import os
import pickle
import select
import signal
import struct
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
if HERE not in sys.path:
    sys.path.insert(0, HERE)

from hypothesis import HealthCheck, Phase, Verbosity, given, seed, settings  # noqa: E402
from hypothesis.errors import Flaky  # noqa: E402

import call_steps  # noqa: E402

WORKER = os.path.join(HERE, "fuzz_worker.py")
STARTUP_TIMEOUT = 60.0


class Outcome:
    """What became of one sequence: "ok", "fail" (a broken invariant),
    "crash" (the worker died), "hang" (no answer in time) or "error" (a fault
    of the fuzzer's own code)."""

    def __init__(self, status, detail="", step=None, log="", tally=None):
        self.status, self.detail, self.step, self.log = status, detail, step, log
        self.tally = tally or {}

    @property
    def ok(self):
        return self.status == "ok"

    def summary(self):
        where = f" at step {self.step}" if self.step is not None else ""
        return f"{self.status}{where}: {self.detail}"


class WorkerProcess:
    def __init__(self):
        self.log = tempfile.TemporaryFile()
        self.process = subprocess.Popen([sys.executable, WORKER], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=self.log, env=dict(os.environ))
        ready = self.receive(STARTUP_TIMEOUT)
        if ready is None or ready[0] != "ready":
            self.kill()
            log = self.log_tail()
            self.log.close()
            raise RuntimeError(f"the fuzz worker did not start:\n{log}")
        self.tspy_path = ready[1]

    def receive(self, timeout):
        """The next reply, or None if the worker died or did not answer in time."""
        deadline = time.monotonic() + timeout
        header = self.read(4, deadline)
        if header is None:
            return None
        body = self.read(struct.unpack("<I", header)[0], deadline)
        return None if body is None else pickle.loads(body)

    def read(self, size, deadline):
        fd = self.process.stdout.fileno()
        data = b""
        while len(data) < size:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([fd], [], [], left)[0]:
                return None
            chunk = os.read(fd, size - len(data))
            if not chunk:
                return None
            data += chunk
        return data

    def send(self, message):
        data = pickle.dumps(message)
        try:
            self.process.stdin.write(struct.pack("<I", len(data)) + data)
            self.process.stdin.flush()
            return True
        except (BrokenPipeError, OSError):
            return False

    def run(self, sequence, timeout):
        reply = self.receive(timeout) if self.send(("run", sequence)) else None
        if reply is not None:
            status, info = reply
            if status == "ok":
                return Outcome("ok", tally=info["tally"])
            return Outcome(status, info["message"], info["step"], tally=info["tally"])
        try:
            code = self.process.wait(timeout=2)
        except subprocess.TimeoutExpired:
            self.kill()
            return Outcome("hang", f"no answer within {timeout:g} s", log=self.log_tail())
        return Outcome("crash", describe_exit(code), log=self.log_tail())

    def log_tail(self, lines=25):
        self.log.seek(0)
        text = self.log.read().decode(errors="replace").splitlines()
        return "\n".join(line for line in text[-lines:] if not line.startswith("fuzz worker "))

    def alive(self):
        return self.process.poll() is None

    def kill(self):
        if self.alive():
            self.process.kill()
        self.process.wait()
        # A dead worker's pipes are no use; closing them here, not at collection,
        # keeps the run free of ResourceWarnings. A write the worker never read
        # may still sit in stdin's buffer and fail to flush.
        for pipe in (self.process.stdin, self.process.stdout):
            with contextlib.suppress(OSError):
                pipe.close()

    def stop(self):
        if self.alive():
            self.send(("quit",))
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                pass
        self.kill()
        self.log.close()


def describe_exit(code):
    if code < 0:
        try:
            return f"worker killed by {signal.Signals(-code).name}"
        except ValueError:
            return f"worker killed by signal {-code}"
    return f"worker exited with status {code}"


class Fuzzer:
    """Runs sequences in one worker at a time, starting a fresh one after a
    death and every `recycle` sequences (callbacks that capture their own
    object leave cycles that keep GL objects alive for the worker's life)."""

    def __init__(self, timeout=30.0, recycle=250):
        self.timeout, self.recycle = timeout, recycle
        self.worker = None
        self.runs_in_worker = 0
        self.workers_started = 0
        self.tspy_path = None
        self.tally = {}
        self.record = True

    def run(self, sequence):
        if self.worker is None or self.runs_in_worker >= self.recycle:
            self.close()
            self.worker = WorkerProcess()
            self.tspy_path = self.worker.tspy_path
            self.workers_started += 1
            self.runs_in_worker = 0
        self.runs_in_worker += 1
        outcome = self.worker.run(sequence, self.timeout)
        if self.record:
            for key, count in outcome.tally.items():
                self.tally[key] = self.tally.get(key, 0) + count
        if outcome.status in ("crash", "hang"):
            self.close()
        return outcome

    def close(self):
        if self.worker is not None:
            self.worker.stop()
            self.worker = None


class SequenceFailed(Exception):
    pass


class Failure:
    def __init__(self, sequence, outcome, found_after, shrink_runs):
        self.sequence, self.outcome = sequence, outcome
        self.found_after, self.shrink_runs = found_after, shrink_runs

    def report(self):
        text = [f"{self.outcome.summary()}",
                f"found after {self.found_after} sequences, shrunk in {self.shrink_runs} more runs; "
                f"minimal sequence ({len(self.sequence)} steps):",
                call_steps.show_sequence(self.sequence)]
        if self.outcome.log:
            text += ["worker output:", self.outcome.log]
        return "\n".join(text)


def run_round(fuzzer, examples, round_seed, max_steps):
    """One Hypothesis run of up to `examples` sequences. Returns the number of
    sequences generated and the shrunk failure, if any."""
    state = {"calls": 0, "first": None, "last": None}

    @settings(max_examples=examples, deadline=None, database=None, phases=(Phase.generate, Phase.shrink),
              suppress_health_check=list(HealthCheck), report_multiple_bugs=False, verbosity=Verbosity.quiet,
              print_blob=False)
    @given(call_steps.sequences(max_steps))
    @seed(round_seed)
    def sequences_behave(sequence):
        state["calls"] += 1
        fuzzer.record = state["first"] is None
        outcome = fuzzer.run(sequence)
        if not outcome.ok:
            if state["first"] is None:
                state["first"] = state["calls"]
            state["last"] = (sequence, outcome)
            raise SequenceFailed(outcome.summary())

    try:
        sequences_behave()
    except (SequenceFailed, Flaky):
        if state["last"] is None:
            raise
        sequence, outcome = state["last"]
        return state["first"], Failure(sequence, outcome, state["first"], state["calls"] - state["first"])
    return state["calls"], None


class Results:
    def __init__(self):
        self.ran = 0
        self.failures = []
        self.seconds = 0.0
        self.tspy_path = None
        self.workers_started = 0
        self.tally = {}

    def steps_run(self):
        return sum(count for (_, result), count in self.tally.items() if result != "skipped")

    def coverage(self):
        """One line per kind of call: how often it returned, raised, or found
        nothing to act on."""
        names = sorted({name for name, _ in self.tally})
        lines = [f"  {'call':44} {'ok':>7} {'raised':>7} {'skipped':>7}"]
        for name in names:
            counts = [self.tally.get((name, result), 0) for result in ("ok", "raised", "skipped")]
            lines.append(f"  {name:44} {counts[0]:7} {counts[1]:7} {counts[2]:7}")
        return "\n".join(lines)


def fuzz(sequences=10_000, first_seed=0, max_steps=30, timeout=30.0, max_failures=10, recycle=250, progress=None):
    results = Results()
    fuzzer = Fuzzer(timeout=timeout, recycle=recycle)
    started = time.monotonic()
    round_seed = first_seed
    try:
        while results.ran < sequences and len(results.failures) < max_failures:
            ran, failure = run_round(fuzzer, sequences - results.ran, round_seed, max_steps)
            results.ran += ran
            if failure is not None:
                results.failures.append(failure)
                if progress:
                    progress(f"failure {len(results.failures)} after {results.ran} sequences:\n{failure.report()}")
            round_seed += 1
    finally:
        fuzzer.close()
    results.seconds = time.monotonic() - started
    results.tspy_path = fuzzer.tspy_path
    results.workers_started = fuzzer.workers_started
    results.tally = fuzzer.tally
    return results


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--sequences", type=int, default=10_000, help="sequences to run (default 10000)")
    parser.add_argument("--seed", type=int, default=None, help="first Hypothesis seed (default: from the clock)")
    parser.add_argument("--max-steps", type=int, default=30, help="longest sequence (default 30)")
    parser.add_argument("--timeout", type=float, default=30.0, help="seconds a sequence may take (default 30)")
    parser.add_argument("--max-failures", type=int, default=10, help="stop after this many failures (default 10)")
    parser.add_argument("--coverage", action="store_true", help="show how often each kind of call ran and raised")
    args = parser.parse_args(argv)
    first_seed = args.seed if args.seed is not None else int(time.time())

    def progress(text):
        print(text, file=sys.stderr, flush=True)

    results = fuzz(args.sequences, first_seed, args.max_steps, args.timeout, args.max_failures, progress=progress)
    print(f"tspy from {results.tspy_path}; first seed {first_seed}; {results.workers_started} workers started")
    if args.coverage:
        print(results.coverage())
    for number, failure in enumerate(results.failures, 1):
        print(f"\n--- failure {number} ---\n{failure.report()}")
    print(f"\nran {results.ran} sequences ({results.steps_run()} steps acted) in {results.seconds:.1f} s: "
          f"{len(results.failures)} failed")
    return 1 if results.failures else 0


if __name__ == "__main__":
    sys.exit(main())
