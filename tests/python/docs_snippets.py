"""The ```python blocks of the README and of every page under docs/, read from the files
themselves so that a test runs what a reader sees; and what the
walkthrough block (docs/content.md) must draw, wherever it runs.

A block runs on its own in a fresh interpreter from an empty directory. A
block that needs more than that (a window, Qt, a process pool) carries a
label on the line before its fence,

    <!-- snippet: NAME -->

and is then left to the test that asks for `snippet(file, NAME)`.
"""

import glob
import os
import re
from typing import List, NamedTuple, Optional

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
# The README and every page under docs/, so that a new page's blocks are run too.
DOCUMENTS = ("README.md", *sorted(os.path.relpath(path, ROOT) for path in glob.glob(os.path.join(ROOT, "docs", "*.md"))))

_BLOCK = re.compile(r"(?:^<!--\s*snippet:\s*(?P<label>[\w.-]+)\s*-->\n)?^```python\n(?P<code>.*?)^```", re.S | re.M)


class Snippet(NamedTuple):
    document: str
    line: int
    label: Optional[str]
    code: str

    @property
    def id(self) -> str:
        return f"{self.document}:{self.line}" + (f"[{self.label}]" if self.label else "")


def snippets(document: str) -> List[Snippet]:
    with open(os.path.join(ROOT, document), encoding="utf-8") as source:
        text = source.read()
    return [Snippet(document, text.count("\n", 0, match.start("code")), match.group("label"), match.group("code"))
            for match in _BLOCK.finditer(text)]


def all_snippets() -> List[Snippet]:
    return [found for document in DOCUMENTS if os.path.exists(os.path.join(ROOT, document))
            for found in snippets(document)]


def snippet(document: str, label: str) -> str:
    """The code of the block labelled `label` in `document`."""
    found = [s.code for s in snippets(document) if s.label == label]
    assert len(found) == 1, f"{document} has {len(found)} blocks labelled {label!r}"
    return found[0]


def assert_walkthrough_picture(path):
    """The walkthrough of docs/content.md: the orange sphere in the middle in front of the
    white triangle, the background in the corners."""
    # Imported here: the programs that run a block through this module load
    # nothing the block does not load itself.
    import numpy as np
    from PIL import Image

    pixels = np.asarray(Image.open(path))
    assert pixels.shape == (480, 640, 4)
    assert tuple(pixels[240, 320]) == (230, 102, 51, 255)  # the sphere, in its flat colour
    assert tuple(pixels[175, 320]) == (255, 255, 255, 255)  # the triangle's tip, above the sphere
    assert tuple(pixels[281, 265]) == (255, 255, 255, 255)  # its bottom left corner
    for corner in ((0, 0), (0, 639), (479, 0), (479, 639)):
        assert tuple(pixels[corner]) == (26, 26, 31, 255)
    assert tuple(pixels[160, 320]) == (26, 26, 31, 255)  # above the tip
