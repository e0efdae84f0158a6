"""The extras install what the package, the blocks of the README and docs/ and the
examples import: each optional dependency is in one extra or more, and the
`all` extra is every one of them."""

import ast
import glob
import importlib.metadata
import json
import os
import re
import sys

import pytest
from packaging.requirements import Requirement

from helpers import ROOT
from docs_snippets import all_snippets

tomllib = pytest.importorskip("tomllib")


def project():
    with open(os.path.join(ROOT, "pyproject.toml"), "rb") as f:
        return tomllib.load(f)["project"]


def normal(name):
    return re.sub(r"[-_.]+", "-", name).lower()


def installed_by(requirements):
    """The distributions a pip install of `requirements` brings, by their
    normalised names: each one, what its extras name, and what they require."""
    found, pending = set(), [(Requirement(text), frozenset()) for text in requirements]
    while pending:
        requirement, _ = pending.pop()
        name = normal(requirement.name)
        extras = set(requirement.extras)
        key = (name, frozenset(extras))
        if key in found:
            continue
        found.add(key)
        try:
            needs = importlib.metadata.requires(requirement.name) or []
        except importlib.metadata.PackageNotFoundError:
            continue
        for text in needs:
            need = Requirement(text)
            if need.marker is None or any(need.marker.evaluate({"extra": extra}) for extra in extras | {""}):
                pending.append((need, frozenset()))
    return {name for name, _ in found}


def read(path):
    with open(path, encoding="utf-8") as source:
        return source.read()


def imported_modules():
    """The top-level modules imported by tessor, the blocks of the README and docs/ and
    the examples (scripts and notebooks), with where each is imported."""
    sources = [(path, read(path)) for path in glob.glob(os.path.join(ROOT, "tessor", "*.py"))
               + glob.glob(os.path.join(ROOT, "examples", "*.py"))]
    sources += [(found.id, found.code) for found in all_snippets()]
    for path in glob.glob(os.path.join(ROOT, "examples", "*.ipynb")):
        sources += [(path, "".join(cell["source"])) for cell in json.loads(read(path))["cells"]
                    if cell["cell_type"] == "code"]
    modules = {}
    for where, text in sources:
        for node in ast.walk(ast.parse(text)):
            names = [alias.name for alias in node.names] if isinstance(node, ast.Import) else \
                [node.module] if isinstance(node, ast.ImportFrom) and node.module and not node.level else []
            for name in names:
                modules.setdefault(name.split(".")[0], where)
    return modules


def test_all_is_every_optional_dependency():
    extras = project()["optional-dependencies"]
    others = {normal(r) for name, group in extras.items() if name not in ("all", "test") for r in group}
    assert sorted(normal(r) for r in extras["all"]) == sorted(others)


def test_every_import_is_installed_by_the_dependencies_and_the_all_extra():
    provided = installed_by(project()["dependencies"] + project()["optional-dependencies"]["all"])
    own = {"tspy", "tessor"} | {os.path.splitext(os.path.basename(path))[0]
                                for path in glob.glob(os.path.join(ROOT, "examples", "*.py"))}
    distributions = importlib.metadata.packages_distributions()
    missing = []
    for module, where in sorted(imported_modules().items()):
        if module in sys.stdlib_module_names or module in own:
            continue
        names = {normal(name) for name in distributions.get(module, [module])}
        if not names & provided:
            missing.append(f"{module} (imported in {where})")
    assert missing == []
