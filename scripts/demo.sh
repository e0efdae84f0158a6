#!/usr/bin/env bash
# The main job: renders the demo scene headless and writes it to a PNG file.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
exec "${PYTHON:-python3}" examples/demo.py "$@"
