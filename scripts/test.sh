#!/usr/bin/env bash
# Runs every test: the C++ unit tests and the Python suite on a real headless
# OpenGL context, then both again in the sanitizer pass (scripts/sanitize.sh).
# Exits non-zero on any failure. Arguments go to both pytest runs.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
# Everything runs in the project's own environment that setup.sh made.
PYTHON=$PWD/.venv/bin/python
# The interpreter setup.sh installed glad2 into writes the GL loader.
cmake -S . -B build/cpp-tests -G Ninja -DTESSOR_BUILD_TESTS=ON -DCMAKE_BUILD_TYPE=Debug \
  -DPython_EXECUTABLE="$("$PYTHON" -c 'import sys; print(sys.executable)')" >/dev/null
cmake --build build/cpp-tests >/dev/null
(cd build/cpp-tests && ctest --output-on-failure)

status=0
"$PYTHON" -m pytest -q tests/python "$@" || status=1
./scripts/sanitize.sh "$@" || status=1
exit $status
