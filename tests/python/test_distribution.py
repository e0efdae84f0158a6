"""The distribution is named tessor: it is the one installed here, it holds
both modules, and no install hint in the repository names another name's
extras."""

import importlib.metadata
import os
import re
import subprocess
import sysconfig

from helpers import ROOT

# An install hint with the extras of the module's name instead of the distribution's.
WRONG_HINT = re.compile(r"\btspy\[")


def test_the_installed_distribution_is_tessor_and_holds_both_modules():
    distribution = importlib.metadata.distribution("tessor")
    assert distribution.metadata["Name"] == "tessor"
    files = {str(path) for path in distribution.files}
    assert {"tessor/__init__.py", f"tspy{sysconfig.get_config_var('EXT_SUFFIX')}"} <= files


def test_no_install_hint_names_the_module_as_a_distribution():
    tracked = subprocess.run(["git", "ls-files", "-z"], cwd=ROOT, capture_output=True, text=True, check=True)
    found = []
    for name in tracked.stdout.split("\0"):
        path = os.path.join(ROOT, name)
        if not name or not os.path.isfile(path):
            continue
        with open(path, "rb") as tracked_file:
            text = tracked_file.read().decode("utf-8", errors="replace")
        found += [f"{name}:{text.count(chr(10), 0, match.start()) + 1}" for match in WRONG_HINT.finditer(text)]
    assert found == []
