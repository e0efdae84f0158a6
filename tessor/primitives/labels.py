"""Text labels: `text("label", position, size, color, anchor=..., space=...)`.

A label is one object whose glyphs are quads, four vertices each: `size` pixels
per em facing the viewer (`space="screen"`, the same at any distance, its
position put on a whole pixel so that small text stays sharp) or `size` world
units per em in the x-y plane of the object's own space (`space="world"`,
text running along +x with +y up; turn and move it with the model matrix).
Labels are depth-tested like any surface: a label behind a wall is hidden.

Glyphs come from one signed-distance-field atlas (tessor.primitives.glyphs)
shared by every label; each OpenGL share group has one `tessor.Texture` of it.
The edge is cut at the outline (no blending, so labels stay opaque).
"""

from typing import Any, List, Optional, Tuple

import numpy as np

import tspy
from tessor.primitives import _common, glyphs

KIND = "text"
SPACES = ("screen", "world")
ANCHORS = tuple(f"{v}-{h}" for v in ("top", "middle", "bottom") for h in ("left", "center", "right"))

# Each glyph is a quad of four vertices of its own. For a screen label the
# vertex stage places the label's position on screen and moves each corner by
# its offset in pixels; a world label's corners are its vertices' positions.
# (A geometry stage would cost llvmpipe more per glyph than the whole quad.)
VERTEX_SOURCE = _common.CLIP_HELPERS + """
layout ( location = POSITION_LOCATION ) in vec3 pos;
layout ( location = EXTRA_LOCATION ) in vec4 corner;
uniform sampler2D atlas;
uniform vec4 text_color;
out vec2 uv;
flat out vec4 fragment_color;
void main()
{
   fragment_color = text_color;
   // corner.zw: texels from the atlas's top left; the top lies at v = 1.
   vec2 size = vec2(textureSize(atlas, 0));
   uv = vec2(corner.z / size.x, 1.0 - corner.w / size.y);
   vec4 c = mvp * vec4(pos, 1.0);
#ifdef SCREEN
   // The label's position on a whole pixel: glyphs land on the texel grid.
   vec2 window = to_window(c);
   c = pixel_offset(c, floor(window + 0.5) - window + corner.xy);
   // Behind the eye: outside the clip volume, so dropped.
   if (c.w <= 0.0) c = vec4(2.0, 2.0, 2.0, 1.0);
#endif
   gl_Position = c;
}"""

# The colour comes through the vertex stage: llvmpipe copies its fragment
# constants whenever a value the fragment stage reads changes between draws.
FRAGMENT_SOURCE = """
uniform sampler2D atlas;
flat in vec4 fragment_color;
in vec2 uv;
layout ( location = 0 ) out vec4 color;
void main()
{
   if (texture(atlas, uv).r < 0.5) discard;
   color = fragment_color;
}"""


def _sources(space: str) -> Tuple[str, Optional[str], str]:
    header = _common.HEADER + ("#define SCREEN\n" if space == "screen" else "")
    return (header + VERTEX_SOURCE, None, header + FRAGMENT_SOURCE)


SOURCES = {space: _sources(space) for space in SPACES}

# Corners of a glyph's quad as (x, y) picks from its rectangle (x0, y0, x1, y1)
# and texels (tx0, ty0, tx1, ty1), rows counting down: bottom left, bottom
# right, top right, top left; two triangles each.
_CORNER_X, _CORNER_Y = np.array([0, 2, 2, 0]), np.array([1, 1, 3, 3])
_TEXEL_X, _TEXEL_Y = np.array([0, 2, 2, 0]), np.array([3, 3, 1, 1])
_TRIANGLES = np.array([0, 1, 2, 0, 2, 3], dtype=np.uint32)

# Each share group's texture of the atlas, with the atlas revision it holds; a
# few groups' worth, newest first.
_TEXTURES: List[List[Any]] = []
_KEPT = 8


def _belongs_elsewhere(error: RuntimeError) -> bool:
    return "another OpenGL context" in str(error)


def _give_atlas(obj: tspy.Object) -> None:
    """Gives `obj` its share group's texture of the atlas, made or brought up to date first."""
    from tessor._native import Texture

    atlas = glyphs.ATLAS
    for entry in _TEXTURES:
        texture, revision = entry
        try:
            obj.set_texture("atlas", texture)
        except RuntimeError as error:
            if not _belongs_elsewhere(error):
                raise
            continue
        if revision != atlas.revision:
            texture.replace(atlas.image)
            entry[1] = atlas.revision
        return
    texture = Texture(atlas.image, filter="linear", wrap="clamp", mipmaps=False)
    obj.set_texture("atlas", texture)
    _TEXTURES.insert(0, [texture, atlas.revision])
    del _TEXTURES[_KEPT:]


def text(text: str, position: Any, size: float = 16, color: Any = (1, 1, 1), *, anchor: str = "bottom-left",
         space: str = "screen", font: Optional[Any] = None) -> tspy.Object:
    """A label showing `text` at `position` (x, y, z). `size` is the font's em
    in pixels (`space="screen"`, facing the viewer whatever the distance) or
    in world units (`"world"`, in the object's x-y plane). `anchor`, one of
    top/middle/bottom-left/center/right, is the point of the text's box
    (from the first line's ascender to the last line's descender, as wide as
    its longest line) that sits at `position`. `font` is a font file (None:
    the bundled DejaVu Sans); characters the font lacks show as its
    missing-glyph box; lines break at "\\n". Returns a `tspy.Object`."""
    function = "text()"
    if not isinstance(text, str):
        raise TypeError(f"{function}: text must be a str, not {type(text).__name__}")
    at = _common.position(function, "position", position)
    em = _common.positive(function, "size", size)
    rgba = _common.color(function, color)
    anchor = _common.choice(function, "anchor", anchor, ANCHORS)
    space = _common.choice(function, "space", space, SPACES)
    chosen = glyphs.font(font)

    quads, width, top, bottom = glyphs.layout(text, chosen)
    vertical, horizontal = anchor.split("-")
    shift_x = {"left": 0.0, "center": -0.5 * width, "right": -width}[horizontal]
    shift_y = {"top": -top, "middle": -0.5 * (top + bottom), "bottom": -bottom}[vertical]
    count = len(quads)
    rects = np.zeros((count, 4), dtype=np.float32)
    texels = np.zeros((count, 4), dtype=np.float32)
    for i, (quad, texel) in enumerate(quads):
        rects[i] = quad
        texels[i] = texel
    rects[:, 0::2] += shift_x
    rects[:, 1::2] += shift_y
    rects *= em / glyphs.BASE

    corners = np.empty((count, 4, 4), dtype=np.float32)
    corners[:, :, 0] = rects[:, _CORNER_X]
    corners[:, :, 1] = rects[:, _CORNER_Y]
    corners[:, :, 2] = texels[:, _TEXEL_X]
    corners[:, :, 3] = texels[:, _TEXEL_Y]
    rows = corners.reshape(-1, 4)
    positions = np.tile(np.asarray(at, dtype=np.float32), (4 * count, 1))
    if space == "world":
        # In the object's x-y plane: the corners are where they are drawn, so a
        # pick finds the glyphs themselves.
        positions[:, :2] += rows[:, :2]
    buffer = tspy.Buffer(positions)
    if count:
        buffer.set_attribute(_common.EXTRA_LOCATION, rows)
    indices = (np.arange(count, dtype=np.uint32)[:, None] * 4 + _TRIANGLES).reshape(-1)
    buffer.add_index_buffer(indices)
    obj = _common.make_object(buffer, f"{KIND}-{space}", SOURCES[space], tspy.Object.DrawingStyle.DS_triangles,
                              {"text_color": _common.vec4_value(rgba)})
    _give_atlas(obj)
    return obj

