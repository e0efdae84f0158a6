"""Glyphs for text labels: outlines rendered by FreeType (the `freetype-py`
package), turned into signed distance fields with numpy, and packed into one
atlas image that every label of the process shares.

A signed distance field stores, per texel, how far the texel lies inside (above
0.5) or outside (below 0.5) the glyph's outline, SPREAD texels mapping to 0.5.
Sampled with linear filtering and cut at 0.5 it gives sharp edges at any
scale, so one rendering at BASE pixels per em serves every size.

The atlas's layout only grows (glyphs are added, never moved), so texel
positions handed out stay valid; each OpenGL share group has its own
`tessor.Texture` of the image, brought up to date before a label that needs new
glyphs is made (see tessor.primitives.labels).
"""

import os
import struct
from typing import Any, Dict, List, Optional, Tuple

import numpy as np

from tessor._checks import optional_module

# Pixels per em of the rendered outlines, and how far (in those pixels) the
# distance field reaches beyond an outline on each side.
BASE = 40
SPREAD = 5
ATLAS_WIDTH = 1024
FIRST_HEIGHT = 256

FONT_FOLDER = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "fonts")
DEFAULT_FONT = os.path.join(FONT_FOLDER, "DejaVuSans.ttf")


def _freetype() -> Any:
    return optional_module("freetype", "tessor.text", "freetype-py", "text")


def signed_distance(coverage: np.ndarray, spread: int = SPREAD) -> np.ndarray:
    """The signed distance field of a glyph's coverage (H, W) uint8, padded by
    `spread` + 1 texels on each side, as uint8 (128 at the outline, higher
    inside). Exact Euclidean distances between texel centres, by brute force
    against the outline's texels (few, for one glyph), refined with the
    coverage of the texels the outline crosses."""
    pad = spread + 1
    cover = np.pad(coverage.astype(np.float32) / 255.0, pad)
    inside = cover >= 0.5
    shifted = [np.roll(inside, shift, axis) for axis in (0, 1) for shift in (1, -1)]
    touches_outside = ~np.logical_and.reduce(shifted)
    touches_inside = np.logical_or.reduce(shifted)
    inner = np.argwhere(inside & touches_outside).astype(np.float32)
    outer = np.argwhere(~inside & touches_inside).astype(np.float32)
    height, width = cover.shape
    texels = np.indices((height, width), dtype=np.float32).reshape(2, -1).T
    distance = np.full(height * width, float(spread) + 1.0, dtype=np.float32)
    flat_inside = inside.reshape(-1)
    for targets, chosen in ((outer, flat_inside), (inner, ~flat_inside)):
        if len(targets) == 0:
            continue
        which = np.flatnonzero(chosen)
        for start in range(0, len(which), 4096):
            part = which[start:start + 4096]
            d = texels[part, None, :] - targets[None, :, :]
            distance[part] = np.sqrt((d * d).sum(axis=2).min(axis=1))
    # The outline runs about half a texel from the centres on either side of it.
    signed = np.where(flat_inside, distance - 0.5, 0.5 - distance).reshape(height, width)
    crossed = (cover > 0.0) & (cover < 1.0)
    signed[crossed] = cover[crossed] - 0.5
    return np.clip(np.round(128.0 + signed * (127.0 / spread)), 0, 255).astype(np.uint8)


class Glyph:
    """One glyph of a font at BASE pixels per em: its quad relative to the pen
    position and its texels in the atlas, both in pixels at BASE (y up for the
    quad, rows down from the top for the texels). An empty glyph (a space) has
    no quad."""

    __slots__ = ("advance", "quad", "texels")

    def __init__(self, advance: float, quad: Optional[Tuple[float, float, float, float]],
                 texels: Optional[Tuple[int, int, int, int]]) -> None:
        self.advance = advance
        self.quad = quad
        self.texels = texels


def _kern_pairs(path: str) -> Dict[Tuple[int, int], int]:
    """The pairs of a TrueType 'kern' table (format 0 subtables), in font units.
    FreeType reads this table only for fonts without OpenType kerning; fonts
    such as DejaVu carry both."""
    with open(path, "rb") as file:
        data = file.read()
    pairs: Dict[Tuple[int, int], int] = {}
    try:
        tables = struct.unpack(">H", data[4:6])[0]
        for i in range(tables):
            tag, _, offset, _ = struct.unpack(">4sIII", data[12 + 16 * i:28 + 16 * i])
            if tag != b"kern":
                continue
            version, count = struct.unpack(">HH", data[offset:offset + 4])
            at = offset + 4
            for _ in range(count if version == 0 else 0):
                _, length, coverage = struct.unpack(">HHH", data[at:at + 6])
                if coverage >> 8 == 0 and coverage & 1:  # format 0, horizontal
                    n = struct.unpack(">H", data[at + 6:at + 8])[0]
                    table = np.frombuffer(data, dtype=">u2", count=3 * n, offset=at + 14).reshape(n, 3)
                    values = table[:, 2].astype(np.int16)
                    pairs.update(zip(zip(table[:, 0].tolist(), table[:, 1].tolist()), values.tolist()))
                at += length
    except (struct.error, ValueError):
        return {}
    return pairs


class Font:
    """A font file opened with FreeType, with the glyphs rendered so far."""

    def __init__(self, path: str) -> None:
        freetype = _freetype()
        self.path = path
        try:
            self.face = freetype.Face(path)
        except freetype.FT_Exception as error:
            raise ValueError(f"text(): font {path!r} cannot be read as a font: {error}") from None
        if not self.face.is_scalable:
            raise ValueError(f"text(): font {path!r} has no outlines (a bitmap font cannot be scaled)")
        self.face.set_pixel_sizes(0, BASE)
        em = float(self.face.units_per_EM)
        self.ascender = self.face.ascender / em * BASE
        self.descender = self.face.descender / em * BASE
        self.line_height = self.face.height / em * BASE
        self._unit = BASE / em
        self._kerning = _kern_pairs(path) if self.face.has_kerning else {}
        self._glyphs: Dict[int, Glyph] = {}
        self._load = freetype.FT_LOAD_RENDER | freetype.FT_LOAD_NO_HINTING
        self._unscaled = freetype.FT_KERNING_UNSCALED

    def index(self, character: str) -> int:
        """The glyph index of a character; 0, the font's missing-glyph box, when it has none."""
        return int(self.face.get_char_index(ord(character)))

    def kerning(self, left: int, right: int) -> float:
        """The kerning between two glyphs, in pixels at BASE."""
        if not self._kerning and not self.face.has_kerning:
            return 0.0
        units = self.face.get_kerning(left, right, self._unscaled).x or self._kerning.get((left, right), 0)
        return units * self._unit

    def glyph(self, index: int, atlas: "Atlas") -> Glyph:
        known = self._glyphs.get(index)
        if known is not None:
            return known
        self.face.load_glyph(index, self._load)
        slot = self.face.glyph
        bitmap = slot.bitmap
        advance = slot.linearHoriAdvance / 65536.0
        if bitmap.rows == 0 or bitmap.width == 0:
            glyph = Glyph(advance, None, None)
        else:
            coverage = np.array(bitmap.buffer, dtype=np.uint8).reshape(bitmap.rows, bitmap.pitch)[:, :bitmap.width]
            field = signed_distance(coverage)
            x, y = atlas.place(field)
            # The quad covers the glyph's own texels and one more each side (all
            # a cut at the outline needs), not the whole field: fewer pixels to fill.
            inset = SPREAD
            left = slot.bitmap_left - 1
            top = slot.bitmap_top + 1
            width, height = bitmap.width + 2, bitmap.rows + 2
            glyph = Glyph(advance, (left, top - height, left + width, top),
                          (x + inset, y + inset, x + inset + width, y + inset + height))
        self._glyphs[index] = glyph
        return glyph


class Atlas:
    """One image holding every glyph rendered so far, packed in shelves, rows
    down from the top. `revision` moves on with every glyph added."""

    def __init__(self) -> None:
        self.image = np.zeros((FIRST_HEIGHT, ATLAS_WIDTH), dtype=np.uint8)
        self.revision = 0
        self._shelf_y = 0
        self._shelf_height = 0
        self._x = 0

    def place(self, field: np.ndarray) -> Tuple[int, int]:
        height, width = field.shape
        if self._x + width > ATLAS_WIDTH:
            self._shelf_y += self._shelf_height
            self._x, self._shelf_height = 0, 0
        while self._shelf_y + height > self.image.shape[0]:
            grown = np.zeros((2 * self.image.shape[0], ATLAS_WIDTH), dtype=np.uint8)
            grown[:self.image.shape[0]] = self.image
            self.image = grown
        x, y = self._x, self._shelf_y
        self.image[y:y + height, x:x + width] = field
        self._x += width + 1
        self._shelf_height = max(self._shelf_height, height + 1)
        self.revision += 1
        return x, y


ATLAS = Atlas()
_FONTS: Dict[str, Font] = {}


def font(path: Optional[Any]) -> Font:
    """The font of a file (opened once per process), DEFAULT_FONT for None."""
    if path is None:
        path = DEFAULT_FONT
    elif not isinstance(path, (str, os.PathLike)):
        raise TypeError(f"text(): font must be a path to a font file or None, not {type(path).__name__}")
    path = os.path.abspath(os.fspath(path))
    known = _FONTS.get(path)
    if known is None:
        if not os.path.isfile(path):
            raise ValueError(f"text(): font file {path!r} does not exist")
        known = _FONTS[path] = Font(path)
    return known


def layout(text: str, chosen: Font) -> Tuple[List[Tuple[Tuple[float, float, float, float],
                                                        Tuple[int, int, int, int]]], float, float, float]:
    """The glyph quads of `text` (pixels at BASE, pen starting at the origin on
    the first line's baseline, lines going down) with their texels, and the
    text's box: width, top (the first line's ascender) and bottom (the last
    line's descender)."""
    quads = []
    width = 0.0
    lines = text.split("\n")
    for number, line in enumerate(lines):
        pen_x = 0.0
        baseline = -number * chosen.line_height
        previous = None
        for character in line:
            index = chosen.index(character)
            if previous is not None:
                pen_x += chosen.kerning(previous, index)
            glyph = chosen.glyph(index, ATLAS)
            if glyph.quad is not None and glyph.texels is not None:
                x0, y0, x1, y1 = glyph.quad
                quads.append(((pen_x + x0, baseline + y0, pen_x + x1, baseline + y1), glyph.texels))
            pen_x += glyph.advance
            previous = index
        width = max(width, pen_x)
    bottom = -(len(lines) - 1) * chosen.line_height + chosen.descender
    return quads, width, chosen.ascender, bottom
