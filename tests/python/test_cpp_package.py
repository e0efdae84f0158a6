"""The engine as a C++ package: `cmake --install` puts the library, its headers
and the CMake package Tessor in a prefix; a project of its own (tests/cpp_consumer)
finds it with find_package, draws with it into a headless EGL context it makes
itself and reads a correct picture back; and the windowed example in
examples/cpp_window builds against it and draws frames in a glfw window on X.

The engine is configured and built in build/cpp-package (kept between runs, so
only the first run compiles everything) and installed into a fresh prefix."""

import os
import re
import subprocess
import sys

import pytest

from helpers import GL_LIBRARY, ROOT, needed_libraries, tool_env


def run(command, **options):
    result = subprocess.run([str(part) for part in command], capture_output=True, text=True, env=tool_env(),
                            timeout=1800, **options)
    assert result.returncode == 0, f"{command}\n{result.stdout}\n{result.stderr}"
    return result


@pytest.fixture(scope="module")
def prefix(tmp_path_factory):
    build = os.path.join(ROOT, "build", "cpp-package")
    installed = tmp_path_factory.mktemp("prefix")
    run(["cmake", "-S", ROOT, "-B", build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
         f"-DCMAKE_INSTALL_PREFIX={installed}", f"-DPython_EXECUTABLE={sys.executable}"])
    run(["cmake", "--build", build])
    run(["cmake", "--install", build])
    return installed


def build_project(source, build, prefix):
    run(["cmake", "-S", source, "-B", build, "-G", "Ninja", f"-DCMAKE_PREFIX_PATH={prefix}",
         f"-DPython3_EXECUTABLE={sys.executable}"])
    run(["cmake", "--build", build])


@pytest.mark.slow
def test_install_puts_the_library_headers_and_package_in_the_prefix(prefix):
    installed = {os.path.relpath(os.path.join(directory, name), prefix)
                 for directory, _, names in os.walk(prefix) for name in names}
    [libdir] = {path.split(os.sep + "libtessor_engine")[0] for path in installed if "libtessor_engine.so" in path}
    assert {f"{libdir}/libtessor_engine.so", f"{libdir}/libtessor_engine.so.0",
            f"{libdir}/cmake/Tessor/TessorConfig.cmake", f"{libdir}/cmake/Tessor/TessorConfigVersion.cmake",
            f"{libdir}/cmake/Tessor/TessorTargets.cmake", "include/tessor/engine/tessor.h",
            "include/tessor/engine/utils/user_mouse_camera.h"} <= installed
    # Every header the engine has, and nothing else.
    engine = os.path.join(ROOT, "engine")
    sources = {os.path.relpath(os.path.join(directory, name), engine)
               for directory, _, names in os.walk(engine) for name in names if name.endswith(".h")}
    assert {path for path in installed if path.startswith("include/")} == {
        os.path.join("include", "tessor", "engine", path) for path in sources}
    library = prefix / libdir / "libtessor_engine.so.0"
    assert [name for name in needed_libraries(library) if GL_LIBRARY.match(name)] == []


@pytest.mark.slow
def test_a_consumer_project_draws_headless_through_find_package(prefix, tmp_path):
    build_project(os.path.join(ROOT, "tests", "cpp_consumer"), tmp_path / "consumer", prefix)
    app = tmp_path / "consumer" / "app"
    assert [name for name in needed_libraries(app) if GL_LIBRARY.match(name)] == []
    assert "libtessor_engine.so.0" in needed_libraries(app)
    shown = {name: [int(value) for value in values]
             for name, *values in (line.split() for line in run([app]).stdout.splitlines())}
    assert sorted(shown) == ["centre", "corner"]
    # The triangle's colour (1, 0.5, 0) in the middle, the background (0.2, 0.4, 0.6) in a corner.
    for name, expected in (("centre", (255, 128, 0)), ("corner", (51, 102, 153))):
        assert max(abs(value - want) for value, want in zip(shown[name], expected)) <= 1, shown


def test_the_documented_cmake_block_is_what_the_consumer_project_uses():
    with open(os.path.join(ROOT, "docs", "cpp.md")) as page:
        [block] = re.findall(r"^```cmake\n(.*?)^```", page.read(), re.S | re.M)
    with open(os.path.join(ROOT, "tests", "cpp_consumer", "CMakeLists.txt")) as consumer:
        lines = consumer.read().splitlines()
    assert block.splitlines() == [line for line in lines if line in block.splitlines()]


@pytest.mark.slow
def test_the_windowed_example_builds_and_draws_frames_on_x(prefix, tmp_path, display):
    build_project(os.path.join(ROOT, "examples", "cpp_window"), tmp_path / "window", prefix)
    env = dict(tool_env(), DISPLAY=display)
    env.pop("WAYLAND_DISPLAY", None)
    result = subprocess.run([tmp_path / "window" / "tessor_window", "--frames", "3"], capture_output=True, text=True,
                            env=env, timeout=300)
    assert (result.returncode, result.stdout, result.stderr) == (0, "3 frames\n", "")
