"""Makes installed modules look missing to the import system of the child
program that calls hide_modules(): for the programs that check what tessor
does without one of its optional dependencies."""

import sys


class _Hidden:
    def __init__(self, names):
        self.names = frozenset(names)

    def find_spec(self, name, path=None, target=None):
        if name.split(".")[0] in self.names:
            raise ModuleNotFoundError(f"No module named {name!r}", name=name)
        return None


def hide_modules(*names):
    """From now on, importing any of the top-level modules `names` (or their
    submodules) fails as it does when they are not installed. Call it before
    anything imports them."""
    sys.meta_path.insert(0, _Hidden(names))
