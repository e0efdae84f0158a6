#!/usr/bin/env bash
# The sanitizer pass: builds the tspy module and the C++ unit tests with
# AddressSanitizer (with LeakSanitizer) and UndefinedBehaviorSanitizer in
# build/sanitize, runs the unit tests, then the C++ tests again under
# ThreadSanitizer (scripts/sanitize_threads.sh, its own build in build/tsan:
# the two runtimes cannot share a process), then the whole Python suite on the
# real headless EGL context in an interpreter that imports the first build.
# Exits non-zero on any test failure and on any sanitizer report from any
# process, child interpreters included. Arguments go to pytest.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
# The project's own environment that setup.sh made.
PYTHON=$PWD/.venv/bin/python
# The interpreter itself: a launcher in front of it (a pyenv shim is a shell
# script) would run under the preloaded runtime too.
interpreter=$("$PYTHON" -c 'import sys; print(sys.executable)')
root=$PWD
build=$root/build/sanitize

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSOR_SANITIZE=ON -DTESSOR_BUILD_BINDINGS=ON \
  -DTESSOR_BUILD_TESTS=ON -DPython_EXECUTABLE="$interpreter" \
  -Dpybind11_DIR="$("$interpreter" -c 'import pybind11; print(pybind11.get_cmake_dir())')" >/dev/null
if ! cmake --build "$build" -- -j2 >"$build/build.log" 2>&1; then
  tail -n 60 "$build/build.log"
  exit 1
fi

# AddressSanitizer and LeakSanitizer write each process's reports to a file of
# its own here (tests capture a child's stderr), and any file fails the pass.
# UBSan's reports go to stderr whatever log_path says when it shares a process
# with ASan's runtime; the module is built not to recover from them, so one ends
# the process: a child's end fails the test that started it (every test wants
# status 0 from its children), and pytest's own end fails the pass.
reports=$build/reports
rm -rf "$reports" && mkdir -p "$reports"
# intercept_tls_get_addr=0: GCC 12's LeakSanitizer, tracking the dynamic TLS of
# libraries loaded later, can record a block with a garbage range for the main
# thread (seen as "DTLS 13 at 0x31bf-0x18000042c1" in a process that drew a lit
# sphere and exited) and its tracer then crashes while scanning it. Untracked,
# those blocks are scanned as the heap blocks glibc allocates them as.
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:detect_stack_use_after_return=1:check_initialization_order=1:intercept_tls_get_addr=0:log_exe_name=1:log_path=$reports/asan"
export LSAN_OPTIONS="suppressions=$root/scripts/sanitizers/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

check_reports() {
  local files
  files=$(find "$reports" -type f | sort)
  [ -z "$files" ] && return 0
  for file in $files; do
    echo "=== $file"
    cat "$file"
  done
  echo "sanitize: $(wc -l <<<"$files") sanitizer report(s) after $1" >&2
  return 1
}

# The sanitizers' runtime, and a library that keeps every library loaded
# until the process ends (scripts/sanitizers/keep_libraries.cpp): EGL unloads
# the GL driver when a display is terminated, and the driver's blocks would
# then look lost, under frames no suppression can name.
runtime="$(g++ -print-file-name=libasan.so) $(g++ -print-file-name=libubsan.so)"
g++ -shared -fPIC -O2 -Wall -Wextra -o "$build/keep_libraries.so" scripts/sanitizers/keep_libraries.cpp

status=0
# Each C++ test program itself rather than through ctest, so that only they run
# with the preloads (the runtime must come first in a process that preloads).
for program in "$build"/tests/cpp/tessor_*_tests; do
  LD_PRELOAD="$runtime $build/keep_libraries.so" "$program" || status=1
done
check_reports "the C++ unit tests" || status=1
PYTHON="$interpreter" ./scripts/sanitize_threads.sh || status=1

# The interpreter is not built with the sanitizers, so their runtime must be
# loaded before anything else: preloaded, the same files the module links.
# Python's own allocator keeps its objects in arenas that LeakSanitizer does not
# scan, so every block the module hangs off a Python object would look lost;
# the debug hooks over plain malloc put every Python allocation in sight, behind
# one frame the suppressions name, and check the allocator API's use (the GIL
# held, no buffer overruns) besides.
sanitized=(env LD_PRELOAD="$runtime $build/keep_libraries.so" PYTHONMALLOC=malloc_debug PYTHONPATH="$build/bindings${PYTHONPATH:+:$PYTHONPATH}"
           PYOPENGL_PLATFORM=egl "$interpreter")

# Before the suite, make sure that a report would be seen: a block lost in a
# sanitized interpreter must be reported and end it non-zero. And make sure the
# module imported is this build, not the one installed in site-packages.
if "${sanitized[@]}" -c 'import ctypes; ctypes.CDLL(None).malloc(77)' 2>/dev/null \
   || [ -z "$(find "$reports" -type f)" ]; then
  echo "sanitize: a leak in a sanitized interpreter went unreported" >&2
  exit 1
fi
rm -f "$reports"/*
if ! module=$("${sanitized[@]}" -c 'import tspy; print(tspy.__file__)'); then
  check_reports "importing tspy"
  exit 1
fi
if [[ "$module" != "$build/bindings/"* ]]; then
  echo "sanitize: tspy came from $module, not from $build/bindings" >&2
  exit 1
fi

# Left out here:
# - the heap budgets of the lifetime accounts: they read glibc's malloc
#   statistics and Python's own allocator, both of which the pass replaces
#   (with the sanitizer's allocator, which keeps freed blocks in quarantine,
#   and the debug hooks), so their numbers mean nothing under it;
# - the fuzzer harness's test that a worker killed by SIGSEGV counts as a
#   crash: the signal comes from the test, and a sanitized worker catches it,
#   reports a SEGV of its own and exits with status 1. It checks the harness,
#   not the module; the fuzzing itself runs here;
# - the Qt widget tests: LeakSanitizer's own tracer crashes (signal 11, "fatal
#   error") at the exit of Qt child processes, not always the same test's,
#   before it reports anything; the widget's draws are the engine's ordinary
#   draws, which every other test runs here;
# - the build against the lowest claimed Python and pybind11: it builds a wheel
#   and runs the unsanitized module it makes, so it says nothing of this build;
# - pytest-benchmark, where installed: it runs git at start, and git would run
#   under the preloaded runtime. No test uses it.
# pytest captures at the level of sys.stdout and sys.stderr only, so that a
# report that ends pytest itself is not lost with its captured output.
"${sanitized[@]}" -m pytest -q --capture=sys tests/python -p no:benchmark \
  --deselect tests/python/test_lifetime.py::test_memory_stays_flat_over_full_graph_cycles \
  --deselect tests/python/test_lifetime.py::test_memory_budget_sees_a_leak_per_cycle \
  --deselect tests/python/test_api_fuzz.py::test_a_worker_killed_by_a_signal_is_reported_as_a_crash \
  --ignore tests/python/test_qt.py --ignore tests/python/test_lowest_versions.py "$@" || status=1
check_reports "the Python suite" || status=1
exit $status
