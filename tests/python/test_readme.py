"""The README's walkthrough runs as printed."""

import os
import re

from conftest import ROOT, run_python


def test_the_walkthrough_runs_and_prints_the_camera_matrix():
    with open(os.path.join(ROOT, "README.md"), encoding="utf-8") as readme:
        walkthrough = re.findall(r"```python\n(.*?)```", readme.read(), re.S)[0]
    result = run_python(walkthrough)
    assert result.returncode == 0, result.stderr
    rows = [line for line in result.stdout.splitlines() if line.strip()]
    assert len(rows) == 4 and rows[0].startswith("[[")
