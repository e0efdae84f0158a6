#!/usr/bin/env bash
# Runs every test: the C++ unit tests and the Python suite on a real headless
# OpenGL context. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh

PYTHON=${PYTHON:-python3}
cmake -S . -B build/cpp-tests -G Ninja -DTESSOR_BUILD_TESTS=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build/cpp-tests >/dev/null
(cd build/cpp-tests && ctest --output-on-failure)

"$PYTHON" -m pytest -q tests/python "$@"
