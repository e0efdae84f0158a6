#!/usr/bin/env bash
# The ThreadSanitizer part of the sanitizer pass (scripts/sanitize.sh runs it;
# it runs alone as well): builds the engine and the C++ tests with
# ThreadSanitizer in build/tsan and runs them, the two-thread drawing test among
# them. Exits non-zero on any test failure and on any ThreadSanitizer report.
set -euo pipefail
cd "$(dirname "$0")/.."

PYTHON=${PYTHON:-python3}
build=$PWD/build/tsan
# The interpreter only runs glad2, which writes the GL loaders at build time.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSOR_SANITIZE_THREAD=ON \
  -DTESSOR_BUILD_TESTS=ON -DPython_EXECUTABLE="$("$PYTHON" -c 'import sys; print(sys.executable)')" >/dev/null
if ! cmake --build "$build" -- -j2 >"$build/build.log" 2>&1; then
  tail -n 60 "$build/build.log"
  exit 1
fi

# Each process's reports go to a file of its own, and any file fails the pass
# (a report alone would not end the test with a failure). The suppressions name
# the GL driver's own libraries, which are not instrumented; the sanitizer ends
# a process that unloads one of them (EGL unloads its driver when a display is
# terminated), so libraries stay loaded until the process ends.
reports=$build/reports
rm -rf "$reports" && mkdir -p "$reports"
g++ -shared -fPIC -O2 -Wall -Wextra -o "$build/keep_libraries.so" scripts/sanitizers/keep_libraries.cpp
export TSAN_OPTIONS="log_path=$reports/tsan:suppressions=$PWD/scripts/sanitizers/tsan.supp:history_size=4"
status=0
(cd "$build" && LD_PRELOAD="$build/keep_libraries.so" ctest --output-on-failure) || status=1
files=$(find "$reports" -type f | sort)
if [ -n "$files" ]; then
  for file in $files; do
    echo "=== $file"
    cat "$file"
  done
  echo "sanitize: $(wc -l <<<"$files") ThreadSanitizer report(s) from the C++ tests" >&2
  status=1
fi
exit $status
