#!/usr/bin/env bash
# Installs what Tessor needs and builds and installs the tspy module into the
# running python3. Safe to run again: it only does what is missing or stale.
set -euo pipefail
cd "$(dirname "$0")/.."

PYTHON=${PYTHON:-python3}
APT_PACKAGES=(cmake ninja-build g++ pkg-config libglm-dev libglew-dev libegl-dev libgl-dev libegl-mesa0
              libgl1-mesa-dri libgtest-dev xvfb xauth libglx-mesa0 libxrandr2 libxcursor1 libxi6
              libxinerama1 libxkbcommon-x11-0 libxcb-cursor0 libxcb-icccm4 libxcb-keysyms1 libxcb-image0
              libxcb-render-util0 libxcb-shape0 libxcb-xkb1 libegl1 libfontconfig1)
PY_PACKAGES=(scikit-build-core pybind11 pytest numpy Pillow PyOpenGL glfw hypothesis moderngl
             pybind11-stubgen==3.0.0 mypy pygame PySide6-Essentials tqdm "dask[distributed]")
PY_MODULES=(scikit_build_core pybind11 pytest numpy PIL OpenGL glfw hypothesis moderngl
            pybind11_stubgen mypy pygame PySide6 tqdm distributed)
# The example notebook runs in a real Jupyter kernel in the tests.
PY_PACKAGES+=(nbclient nbformat ipykernel)
PY_MODULES+=(nbclient nbformat ipykernel)

missing=()
for package in "${APT_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if ((${#missing[@]})); then
  echo "setup: installing Debian packages: ${missing[*]}"
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

if ! "$PYTHON" - "${PY_MODULES[@]}" <<'PY' 2>/dev/null
import importlib.util, sys
sys.exit(any(importlib.util.find_spec(name) is None for name in sys.argv[1:]))
PY
then
  echo "setup: installing Python packages"
  "$PYTHON" -m pip install -q --disable-pip-version-check "${PY_PACKAGES[@]}"
fi

# Rebuild only when a source of the module changed since the last install.
stamp=build/.tspy-installed
sources_hash=$(cat CMakeLists.txt pyproject.toml engine/CMakeLists.txt bindings/CMakeLists.txt bindings/tspy.pyi \
  $(find engine bindings tessor -name '*.py' -o -name '*.h' -o -name '*.cpp' | sort) | sha256sum | cut -d' ' -f1)
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$sources_hash" ] && "$PYTHON" -c "import tspy" 2>/dev/null; then
  exit 0
fi
echo "setup: building and installing tspy"
"$PYTHON" -m pip install -q --disable-pip-version-check --no-build-isolation . 
mkdir -p build && echo "$sources_hash" > "$stamp"
