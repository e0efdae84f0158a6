#!/usr/bin/env bash
# The main job: renders the demo scene headless and writes it to a PNG file.
#   ./scripts/demo.sh [output.png] [--size WIDTHxHEIGHT] [--samples N]
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
exec "${PYTHON:-python3}" -m tessor demo "$@"
