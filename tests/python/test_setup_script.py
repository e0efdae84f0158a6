"""scripts/setup.sh installs into the project's own virtual environment,
.venv at the repository root (made with the interpreter it finds, reused when
there), and reads the Python packages it installs from pyproject.toml.

Each test runs the script on a copy of it and of pyproject.toml beside empty
stand-ins of the module's sources, with a stand-in interpreter: the real one
behind a wrapper that logs every call with the interpreter's own path, answers
`-m pip` without installing anything, makes an "environment" for `-m venv DIR`
whose interpreter is the wrapper again, and can hide the standard library's
tomllib (as Python 3.8 to 3.10 lack it) and offer tomli instead. dpkg-query on
PATH reports every Debian package installed, so nothing is installed for
real."""

import os
import shutil
import stat
import subprocess
import sys

import pytest

from helpers import ROOT, tool_env

tomllib = pytest.importorskip("tomllib")

# Shadows the standard library's module, as on an interpreter without it.
NO_TOMLLIB = 'raise ModuleNotFoundError("No module named \'tomllib\'", name="tomllib")\n'

# The tomli package as far as setup.sh uses it: the standard library's parser
# under the other name.
TOMLI = """import importlib.util, os, sys, sysconfig
_path = os.path.join(sysconfig.get_paths()["stdlib"], "tomllib")
_spec = importlib.util.spec_from_file_location("_stdlib_tomllib", os.path.join(_path, "__init__.py"),
                                               submodule_search_locations=[_path])
_module = importlib.util.module_from_spec(_spec)
sys.modules["_stdlib_tomllib"] = _module
_spec.loader.exec_module(_module)
load = _module.load
"""

WRAPPER = """#!/bin/sh
printf '%s\\037' "$0" "$@" >> "{log}"
echo >> "{log}"
if [ "$1" = -m ] && [ "$2" = pip ]; then exit 0; fi
if [ "$1" = -m ] && [ "$2" = venv ]; then mkdir -p "$3/bin" && cp "$0" "$3/bin/python" && exit 0; fi
PYTHONPATH="{shadow}" exec "{python}" "$@"
"""

BUILD_CALL = ["-m", "pip", "install", "-q", "--disable-pip-version-check", "--no-build-isolation", "."]


def executable(path, text):
    path.write_text(text)
    path.chmod(path.stat().st_mode | stat.S_IXUSR)


@pytest.fixture
def run_setup(tmp_path):
    """Runs the copied setup.sh with the stand-in interpreter whose hidden and
    offered modules are `shadow` (file name -> text), with a .venv there
    already if `existing`; returns the completed process, the repository and
    the interpreter's calls, each as its list: the interpreter, then its
    arguments."""
    repo = tmp_path / "repo"
    (repo / "scripts").mkdir(parents=True)
    shutil.copy(os.path.join(ROOT, "scripts", "setup.sh"), repo / "scripts" / "setup.sh")
    shutil.copy(os.path.join(ROOT, "pyproject.toml"), repo / "pyproject.toml")
    for directory in ("engine", "bindings", "tessor", "cmake"):
        (repo / directory).mkdir()
    for name in ("CMakeLists.txt", "engine/CMakeLists.txt", "bindings/CMakeLists.txt", "bindings/tspy.pyi"):
        (repo / name).write_text("")
    bin_dir = tmp_path / "bin"
    bin_dir.mkdir()
    executable(bin_dir / "dpkg-query", "#!/bin/sh\nprintf 'install ok installed'\n")
    shadow = tmp_path / "shadow"
    shadow.mkdir()
    log = tmp_path / "calls"

    def run(modules, existing=False):
        for name, text in modules.items():
            (shadow / name).write_text(text)
        python = bin_dir / "python"
        executable(python, WRAPPER.format(log=log, shadow=shadow, python=sys.executable))
        if existing:
            (repo / ".venv" / "bin").mkdir(parents=True)
            shutil.copy(python, repo / ".venv" / "bin" / "python")
        env = tool_env()
        env.update(PYTHON=str(python), PATH=f"{bin_dir}{os.pathsep}{env['PATH']}")
        env.pop("PYTHONPATH", None)
        result = subprocess.run(["bash", str(repo / "scripts" / "setup.sh")], capture_output=True, text=True,
                                env=env, timeout=120)
        calls = [line.split("\037")[:-1] for line in log.read_text().splitlines()] if log.exists() else []
        return result, repo, calls

    return run


def pyproject_packages():
    with open(os.path.join(ROOT, "pyproject.toml"), "rb") as f:
        project = tomllib.load(f)
    packages = project["build-system"]["requires"] + project["project"]["dependencies"]
    for group in project["project"]["optional-dependencies"].values():
        packages += group
    return list(dict.fromkeys(packages))


@pytest.mark.parametrize("modules", [
    pytest.param({}, id="tomllib"),
    pytest.param({"tomllib.py": NO_TOMLLIB, "tomli.py": TOMLI}, id="tomli-without-tomllib"),
])
def test_every_package_of_pyproject_is_checked_then_the_module_built(run_setup, modules):
    result, repo, calls = run_setup(modules, existing=True)
    assert result.returncode == 0, result.stderr
    # Every call is the environment's: the first reads the list, the second
    # checks what of it imports.
    own = str(repo / ".venv" / "bin" / "python")
    assert {call[0] for call in calls} == {own}
    assert calls[0][1:] == ["-c", "import pip"]  # the environment runs and has pip
    assert calls[1][1:] == ["-"]
    assert calls[2][1:] == ["-", *pyproject_packages()]
    assert calls[-1][1:] == BUILD_CALL
    assert result.stdout.splitlines() == [
        f"setup: using the project's own environment {repo}/.venv",
        "setup: building and installing tessor (the modules tspy and tessor)",
        f"setup: installed into {repo}/.venv: run its python (.venv/bin/python), "
        "or activate it with . .venv/bin/activate"]


def test_the_environment_is_made_with_the_interpreter_found_and_everything_goes_into_it(run_setup):
    result, repo, calls = run_setup({})
    assert result.returncode == 0, result.stderr
    found, own = str(repo.parent / "bin" / "python"), str(repo / ".venv" / "bin" / "python")
    assert calls[0] == [found, "-m", "venv", ".venv"]
    assert {call[0] for call in calls[1:]} == {own}
    assert calls[-1][1:] == BUILD_CALL
    assert result.stdout.splitlines()[0] == f"setup: making the project's own environment {repo}/.venv with {found}"


def test_without_a_toml_reader_it_stops_with_the_reason_before_anything_else(run_setup):
    result, repo, calls = run_setup({"tomllib.py": NO_TOMLLIB}, existing=True)
    assert result.returncode == 1
    version = f"{sys.version_info[0]}.{sys.version_info[1]}"
    assert result.stderr == ("setup: reading pyproject.toml needs Python 3.11 or later, or the tomli package: "
                             f"Python {version} at {sys.executable} has neither\n")
    assert result.stdout == f"setup: using the project's own environment {repo}/.venv\n"
    own = str(repo / ".venv" / "bin" / "python")
    assert calls == [[own, "-c", "import pip"], [own, "-"]]
