#!/usr/bin/env bash
# The main job: renders the demo scene headless and writes it to a PNG file.
#   ./scripts/demo.sh [output.png] [--size WIDTHxHEIGHT] [--samples N]
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
# The project's own environment that setup.sh made.
exec .venv/bin/python -m tessor demo "$@"
