"""Without an optional dependency, the helper that needs it says what to
install, and everything else in tessor goes on working. The dependency is
hidden from the import system of a child interpreter."""

import json

import pytest

from helpers import run_python

BLOCK = """
import sys

class Hidden:
    def find_spec(self, name, path=None, target=None):
        if name.split(".")[0] in {hidden!r}:
            raise ModuleNotFoundError(f"No module named {{name!r}}", name=name)
        return None

sys.meta_path.insert(0, Hidden())
"""


@pytest.mark.parametrize("hidden, code, message", [
    pytest.param("glfw", "import tessor.window",
                 "tessor.window needs glfw, an optional dependency of tessor: pip install glfw "
                 "(or pip install 'tspy[window]')", id="window-without-glfw"),
    pytest.param("PySide6", "import tessor.qt",
                 "tessor.qt needs PySide6, an optional dependency of tessor: pip install PySide6-Essentials "
                 "(or pip install 'tspy[qt]')", id="qt-without-pyside6"),
    pytest.param("tqdm", "from tessor.batch import View, render_views\n"
                         "from tessor.demo_scene import DemoScene\n"
                         "render_views([View((0, 1, -4))], DemoScene, size=(8, 8), progress=True)",
                 "a progress bar needs tqdm, an optional dependency of tessor: pip install tqdm "
                 "(or pip install 'tspy[batch]')", id="progress-bar-without-tqdm"),
])
def test_missing_extra_names_what_to_install(hidden, code, message):
    result = run_python(BLOCK.format(hidden=hidden) + f"""
import json
try:
{chr(10).join('    ' + line for line in code.splitlines())}
except ImportError as error:
    print(json.dumps([type(error).__name__, str(error)]))
""")
    assert result.returncode == 0, result.stderr
    assert json.loads(result.stdout.splitlines()[-1]) == ["ImportError", message]


def test_batch_renders_without_tqdm_when_no_bar_was_asked_for():
    result = run_python(BLOCK.format(hidden="tqdm") + """
import tessor
from tessor.batch import View, render_views
from tessor.demo_scene import DemoScene
pictures = render_views([View((0, 1.6, -4), (0, 0, 1))], DemoScene, size=(16, 12), max_workers=1)
print(pictures[0].shape)
""", timeout=180)
    assert result.returncode == 0, result.stderr
    assert result.stdout.splitlines()[-1] == "(12, 16, 4)"
    assert result.stderr == ""
