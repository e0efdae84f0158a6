"""A build given its own version text reports it as Engine.__version__.

It configures and builds the module once more, in build/version-check (kept
between runs, so only the first run compiles everything)."""

import os
import subprocess
import sys

import pytest

from helpers import ROOT, run_program, tool_env

# Quotes, a backslash, a semicolon, a dollar and spaces: the text must reach the C
# string unchanged through CMake, Ninja and the shell.
VERSION = '2.5.1;rc "x" \\ $HOME'


def run(command):
    result = subprocess.run(command, capture_output=True, text=True, timeout=1800, env=tool_env())
    assert result.returncode == 0, result.stdout + result.stderr


def test_configured_version_is_reported():
    pybind11 = pytest.importorskip("pybind11")
    build = os.path.join(ROOT, "build", "version-check")
    run(["cmake", "-S", ROOT, "-B", build, "-G", "Ninja", "-DTESSOR_BUILD_BINDINGS=ON",
         f"-DTESSOR_VERSION={VERSION}", f"-Dpybind11_DIR={pybind11.get_cmake_dir()}",
         f"-DPython_EXECUTABLE={sys.executable}"])
    run(["cmake", "--build", build, "--target", "tspy"])
    bindings = os.path.join(build, "bindings")
    result = run_program("module_version", env={"PYTHONPATH": bindings})
    assert result.returncode == 0, result.stderr
    module_file, version = result.stdout.split("\n", 1)
    assert os.path.dirname(module_file) == bindings
    assert version == VERSION
