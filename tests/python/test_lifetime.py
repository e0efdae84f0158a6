"""Create-and-drop cycles of every class give back all they take: each GL name
handed out during the cycles no longer denotes an object, the C and Python
heaps stay flat, and Python reference counts (of the classes, whose instances
each hold one, of the arguments and callbacks, and of GC-tracked objects by
type) come back to where they were. The accounts themselves are shown to see
a leak of the kind each one is for."""

import array
import ctypes
import gc
import importlib
import os
import tracemalloc

import pytest
import tspy

from lifetime_cycles import CASES, FULL_GRAPH_NAMES, Inputs, full_graph, names_per_space, own_program, upload_uniforms
from helpers import ROOT
from lifetime_probe import (BUFFERS, GL_VERTEX_SHADER, NAME_SPACES, SHADERS_AND_PROGRAMS, TEXTURES, VERTEX_ARRAYS,
                            GLNameWindow, c_heap_bytes, gl_library, python_changes, python_heap_bytes, python_snapshot)

CYCLES = 20
NO_NAMES = dict.fromkeys(NAME_SPACES, 0)
GL_ARRAY_BUFFER = 0x8892


@pytest.fixture
def inputs(gl):
    inputs = Inputs()
    python_snapshot(tspy, inputs.watched())  # the snapshot's own first-use caches
    return inputs


def account(inputs, cycle, cycles=CYCLES):
    """(GL names created per name space, names still objects, Python changes)
    over `cycles` runs of cycle(inputs), after two runs that fill first-use
    caches (driver shader variants, binding type caches)."""
    cycle(inputs)
    cycle(inputs)
    window = GLNameWindow()
    before = python_snapshot(tspy, inputs.watched())
    for _ in range(cycles):
        cycle(inputs)
    after = python_snapshot(tspy, inputs.watched())
    window.close()
    return window.created(), window.live(), python_changes(before, after)


@pytest.mark.parametrize("cycle, names", CASES, ids=[cycle.__name__ for cycle, _ in CASES])
def test_cycles_give_back_all_they_take(inputs, cycle, names):
    assert account(inputs, cycle) == (names_per_space(names, CYCLES), {}, {})


@pytest.mark.parametrize("kind", FULL_GRAPH_NAMES)
def test_full_graph_cycles_give_back_all_they_take(inputs, kind):
    program = own_program(inputs) if kind == "given program" else None
    names = names_per_space(FULL_GRAPH_NAMES[kind], CYCLES)
    assert account(inputs, lambda i: full_graph(i, program)) == (names, {}, {})


# ---------------------------------------------------------------- the accounts see leaks

def test_accounts_see_objects_kept_past_their_cycle(inputs):
    kept = []

    def keep_an_object(i):
        o = tspy.Object(tspy.Buffer(i.vertices, i.color), own_program(i))
        o.set_uniforms_callback(upload_uniforms)
        kept.append(o)

    created, live, changes = account(inputs, keep_an_object)
    assert created == names_per_space((2, 1, 3), CYCLES)
    # Every name of the kept objects after the two warm-up ones: the vertex and
    # the block buffers, the vertex arrays, the shaders with their programs.
    assert {space: len(names) for space, names in live.items()} == {
        space: count for space, count in names_per_space((2, 1, 3), CYCLES).items() if count}
    # Object wrappers take part in garbage collection, so the collector counts them too.
    assert changes == {"classes": {"Object": CYCLES}, "objects by type": {"Object": CYCLES},
                       "watched": {"upload_uniforms": CYCLES}}


def _gen_buffer(gl):
    name = ctypes.c_uint()
    gl.glGenBuffers(1, ctypes.byref(name))
    return name.value


def _gen_vertex_array(gl):
    name = ctypes.c_uint()
    gl.glGenVertexArrays(1, ctypes.byref(name))
    return name.value


def _gen_texture(gl):
    name = ctypes.c_uint()
    gl.glGenTextures(1, ctypes.byref(name))
    return name.value


# What a leak leaves: a name generated and never bound counts as much as an object.
LEFT_BEHIND = {
    "generated-buffer": (BUFFERS, _gen_buffer, lambda GL, name: GL.glDeleteBuffers(1, [name])),
    "generated-vertex-array": (VERTEX_ARRAYS, _gen_vertex_array, lambda GL, name: GL.glDeleteVertexArrays(1, [name])),
    "shader": (SHADERS_AND_PROGRAMS, lambda gl: gl.glCreateShader(GL_VERTEX_SHADER),
               lambda GL, name: GL.glDeleteShader(name)),
    "generated-texture": (TEXTURES, _gen_texture, lambda GL, name: GL.glDeleteTextures(1, [name])),
}


@pytest.mark.parametrize("space, make, delete", LEFT_BEHIND.values(), ids=LEFT_BEHIND.keys())
def test_name_window_sees_a_name_left_behind(gl, space, make, delete):
    window = GLNameWindow()
    name = make(gl_library())
    window.close()
    try:
        assert window.created() == {**NO_NAMES, space: 1}
        assert window.live() == {space: [name]}
    finally:
        delete(gl, name)


def test_lifetime_benchmark_passes_and_accounts_for_every_name_space(gl, monkeypatch, capsys):
    monkeypatch.syspath_prepend(os.path.join(ROOT, "benchmarks"))
    benchmark = importlib.import_module("lifetime")
    status = benchmark.run(cycles=300, every=100)
    rows = {}
    for line in capsys.readouterr().out.splitlines():
        for space in NAME_SPACES:
            if line.startswith(space) and line[len(space):len(space) + 1] == " ":
                rows[space] = [int(figure.replace(",", "")) for figure in line[len(space):].split()]
    assert status == 0
    # created, expected, deleted, leaked
    assert {space: (row[0] == row[1] == row[2], row[3]) for space, row in rows.items()} == dict.fromkeys(
        NAME_SPACES, (True, 0))


def test_name_window_reports_gl_errors_left_pending(gl):
    window = GLNameWindow()
    gl_library().glBindVertexArray(0xFFFFFF)  # never handed out: GL_INVALID_OPERATION
    window.close()
    assert window.live() == {"errors": ["0x502"]}


# ---------------------------------------------------------------- memory

WARM_UP, MEASURED = 200, 200
# Growth allowed over the measured cycles, in bytes. The C heap's is under half
# of what the smallest GL leak, one buffer name per cycle without storage, costs
# (a whole tspy.Buffer costs over ten times that), and over twice what the
# driver's tables still settle by while new programs keep coming (it saturates
# after some thousands). The Python heap's is under what one small list per
# cycle costs and far over the freelists' settling.
C_HEAP_BUDGET, PYTHON_HEAP_BUDGET = 120 * MEASURED, 60 * MEASURED
BUDGETS = (C_HEAP_BUDGET, PYTHON_HEAP_BUDGET)


def heap_growth(cycle):
    """Growth of the C heap, then of the Python heap, each over MEASURED cycles
    after WARM_UP. The C heap is measured first, while tracemalloc is off: its
    own tables of what it traces live there too.

    Each cycle ends with glFinish, as a host's buffer swap ends a picture:
    without it the driver keeps each unfinished draw's objects until its command
    batch fills, and memory saw-tooths by megabytes."""
    finish = gl_library().glFinish

    def run(cycles):
        for _ in range(cycles):
            cycle()
            finish()
        gc.collect()

    run(WARM_UP)
    c_heap = c_heap_bytes()
    run(MEASURED)
    c_heap = c_heap_bytes() - c_heap
    tracemalloc.start()
    try:
        python_heap = python_heap_bytes()
        run(MEASURED)
        return c_heap, python_heap_bytes() - python_heap
    finally:
        tracemalloc.stop()


@pytest.mark.parametrize("kind", FULL_GRAPH_NAMES)
def test_memory_stays_flat_over_full_graph_cycles(inputs, kind):
    program = own_program(inputs) if kind == "given program" else None
    growth = heap_growth(lambda: full_graph(inputs, program))
    assert [bytes_ < budget for bytes_, budget in zip(growth, BUDGETS)] == [True, True], growth


def _keep_a_buffer(inputs, kept):
    kept.append(tspy.Buffer([inputs.origin], inputs.color))


def _leak_a_gl_buffer(inputs, kept):
    gl = gl_library()
    name = _gen_buffer(gl)
    gl.glBindBuffer(GL_ARRAY_BUFFER, name)
    gl.glBindBuffer(GL_ARRAY_BUFFER, 0)
    kept.append(name)  # kept is an array of C ints: the names take no Python objects


def _keep_uniform_values(inputs, kept):
    kept.append([1.0, 1.0, 1.0, 1.0])


# Whether each leak takes the (C heap, Python heap) over budget; None: either way
# (a kept Buffer's Python wrapper alone comes near the budget).
LEAKS = {
    "a-tspy-buffer": (_keep_a_buffer, (True, None)),
    "a-gl-buffer-name": (_leak_a_gl_buffer, (True, False)),
    "a-python-list": (_keep_uniform_values, (False, True)),
}


@pytest.mark.parametrize("leak, over_budget", LEAKS.values(), ids=LEAKS.keys())
def test_memory_budget_sees_a_leak_per_cycle(inputs, leak, over_budget):
    program = own_program(inputs)
    kept = array.array("I") if leak is _leak_a_gl_buffer else []

    def leaking_cycle():
        full_graph(inputs, program)
        leak(inputs, kept)

    try:
        growth = heap_growth(leaking_cycle)
        assert [bytes_ >= budget for bytes_, budget, expected in zip(growth, BUDGETS, over_budget)
                if expected is not None] == [expected for expected in over_budget if expected is not None], growth
    finally:
        if leak is _leak_a_gl_buffer:
            gl_library().glDeleteBuffers(len(kept), (ctypes.c_uint * len(kept)).from_buffer(kept))
