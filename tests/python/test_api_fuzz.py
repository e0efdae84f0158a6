"""The API fuzzer (tests/fuzz): a few hundred generated call sequences across
the whole module, from a fixed seed, each in a worker process with its own
context; and the harness's own promises: a dead worker is reported as a crash,
and a failing sequence is shrunk to the steps that matter."""

import os
import signal
import sys

import pytest

from helpers import ROOT

sys.path.insert(0, os.path.join(ROOT, "tests", "fuzz"))

import api_fuzz  # noqa: E402

SEED = 20240611


def test_generated_sequences_neither_crash_nor_break_an_invariant():
    results = api_fuzz.fuzz(sequences=300, first_seed=SEED, max_failures=1)
    assert [failure.report() for failure in results.failures] == []
    assert results.ran == 300
    # The sequences reached the calls that matter, and got past them.
    for call in ["Engine.redraw", "Frame.draw", "Scene.draw", "Object.draw", "UniformVariable.set",
                 "UserMouseCamera.process_cursore_movement", "UserMouseCamera.process_wheel",
                 "BuiltinObjects.sphere", "Buffer.add_index_buffer", "setcb", "Object.set_model_matrix",
                 "Scene.set_model_matrices"]:
        assert results.tally.get((call, "ok"), 0) > 0, call


def test_a_worker_killed_by_a_signal_is_reported_as_a_crash():
    fuzzer = api_fuzz.Fuzzer()
    try:
        assert fuzzer.run([("call", "Engine", 0, "redraw", [], [])]).ok
        os.kill(fuzzer.worker.process.pid, signal.SIGSEGV)
        outcome = fuzzer.run([("call", "Engine", 0, "redraw", [], [])])
        assert (outcome.status, outcome.detail) == ("crash", "worker killed by SIGSEGV")
        assert fuzzer.worker is None  # the next sequence gets a fresh worker
        assert fuzzer.run([("new", "Scene", [], [])]).ok
        assert fuzzer.workers_started == 2
    finally:
        fuzzer.close()


class FailsOnWheel:
    """Stands in for the worker pool: a sequence fails when it turns the
    wheel by more than 50 steps at once."""

    tally = {}
    record = True

    def run(self, sequence):
        for step in sequence:
            if step[0] == "call" and step[3] == "process_wheel" and step[4][0][0] == "v" \
                    and isinstance(step[4][0][1], int) and not isinstance(step[4][0][1], bool) \
                    and step[4][0][1] > 50:
                return api_fuzz.Outcome("fail", "wheel turned too far", 0)
        return api_fuzz.Outcome("ok")


def test_a_failing_sequence_is_shrunk_to_its_one_step():
    ran, failure = api_fuzz.run_round(FailsOnWheel(), 2000, SEED, 30)
    assert failure is not None and ran <= 2000
    [(op, kind, _, method, [(tag, value)], keywords)] = failure.sequence
    assert (op, kind, method, tag, keywords) == ("call", "UserMouseCamera", "process_wheel", "v", [])
    assert value > 50
    assert failure.outcome.summary() == "fail at step 0: wheel turned too far"


@pytest.mark.parametrize("code, text", [(-signal.SIGABRT, "worker killed by SIGABRT"),
                                        (-signal.SIGSEGV, "worker killed by SIGSEGV"),
                                        (3, "worker exited with status 3")])
def test_exit_descriptions(code, text):
    assert api_fuzz.describe_exit(code) == text
