"""The lowest versions pyproject.toml claims: the lowest Python of
requires-python, with the lowest pybind11 and scikit-build-core of the build
requirements, builds the wheel in a virtual environment of its own, and the
tests of the bound surface (its texts come from pybind11) and of the uniform
setters pass with that wheel."""

import glob
import os
import re
import shutil
import subprocess

import pytest

from helpers import ROOT, tool_env

TESTS = ["test_module.py", "test_shader_prog.py", "test_uniform_variable.py", "test_uniform_arrays.py"]


def claimed():
    """((major, minor) of requires-python, {build requirement: lowest version})."""
    with open(os.path.join(ROOT, "pyproject.toml")) as project:
        text = project.read()
    python = re.search(r'^requires-python = ">=(\d+)\.(\d+)"$', text, re.M)
    build = re.search(r"^requires = \[(.*)\]$", text, re.M).group(1)
    return (int(python.group(1)), int(python.group(2))), dict(re.findall(r'"([\w.-]+)>=([\w.]+)', build))


def interpreter(major, minor):
    """A Python of that minor version on this machine (pyenv's, or on PATH), or None."""
    root = os.environ.get("PYENV_ROOT", os.path.expanduser("~/.pyenv"))
    found = sorted(glob.glob(os.path.join(root, "versions", f"{major}.{minor}.*", "bin", "python3")))
    found += [path for path in [shutil.which(f"python{major}.{minor}")] if path]
    return found[0] if found else None


def release(version):
    """"0.10" and "0.10.0" alike: the numbers, padded to three."""
    numbers = [int(part) for part in version.split(".")]
    return numbers + [0] * (3 - len(numbers))


def run(command, env=None, **kwargs):
    result = subprocess.run([str(part) for part in command], capture_output=True, text=True, env=tool_env(env),
                            **kwargs)
    assert result.returncode == 0, f"{command}\n{result.stdout[-3000:]}\n{result.stderr[-3000:]}"
    return result


def test_the_claims_are_read():
    (major, minor), lowest = claimed()
    assert (major, minor) >= (3, 9)  # tessor.batch cancels futures when it shuts its pool down
    assert set(lowest) >= {"pybind11", "scikit-build-core"}


@pytest.mark.slow
def test_lowest_python_and_build_requirements_build_a_wheel_that_passes(tmp_path):
    (major, minor), lowest = claimed()
    python = interpreter(major, minor)
    if python is None:
        pytest.skip(f"no Python {major}.{minor} on this machine")
    venv = tmp_path / "venv"
    run([python, "-m", "venv", venv], timeout=300)
    venv_python = venv / "bin" / "python"
    pins = [f"{name}=={version}" for name, version in lowest.items()]
    run([venv_python, "-m", "pip", "install", "-q", "--disable-pip-version-check", *pins, "numpy", "pytest",
         "PyOpenGL"], timeout=900)
    # The sources without build trees, and without .git: in a git worktree that
    # is a file, which scikit-build-core 0.10 reads as a directory.
    source = tmp_path / "source"
    shutil.copytree(ROOT, source, ignore=shutil.ignore_patterns(".git", "build", "__pycache__"))
    env = {key: value for key, value in os.environ.items() if key not in ("PYTHONPATH", "PYOPENGL_PLATFORM")}
    run([venv_python, "-m", "pip", "wheel", source, "--no-build-isolation", "--no-deps", "-q", "-w",
         tmp_path / "wheels"], env=dict(env, CMAKE_BUILD_PARALLEL_LEVEL="2"), timeout=3600)
    [wheel] = glob.glob(str(tmp_path / "wheels" / "tessor-*.whl"))
    run([venv_python, "-m", "pip", "install", "-q", "--disable-pip-version-check", "--no-deps", wheel], timeout=300)

    # tessor comes with the wheel: it imports on this Python too.
    versions = run([venv_python, "-c", "import sys, pybind11, scikit_build_core, tessor, tessor.batch\n"
                    "print(f'{sys.version_info[0]}.{sys.version_info[1]}', pybind11.__version__, "
                    "scikit_build_core.__version__)"], env=env, cwd=tmp_path).stdout.split()
    assert [release(version) for version in versions] == [
        release(f"{major}.{minor}"), release(lowest["pybind11"]), release(lowest["scikit-build-core"])]
    # From outside the repository, so that tspy is the wheel's.
    outside = tmp_path / "elsewhere"
    outside.mkdir()
    tests = [os.path.join(ROOT, "tests", "python", name) for name in TESTS]
    result = run([venv_python, "-m", "pytest", "-q", "-p", "no:cacheprovider", "-m", "not slow", *tests],
                 env=dict(env, PYOPENGL_PLATFORM="egl"), cwd=outside, timeout=1800)
    assert " passed" in result.stdout.splitlines()[-1] and "failed" not in result.stdout.splitlines()[-1]
