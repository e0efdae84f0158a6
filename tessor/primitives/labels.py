"""Text labels: `text("label", position, size, color, anchor=..., space=...)`.

A label is one object whose vertices are its glyphs, one point each, all at
the label's position; the geometry stage opens each into a quad: `size` pixels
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

# The vertex stage places the label and gives the clip-space steps of one unit
# along the text and up; the geometry stage only emits each glyph's corners.
VERTEX_SOURCE = _common.CLIP_HELPERS + """
layout ( location = POSITION_LOCATION ) in vec3 pos;
layout ( location = EXTRA_LOCATION ) in vec4 quad;
layout ( location = EXTRA2_LOCATION ) in vec4 texels;
uniform vec4 text_color;
out vec4 vertex_quad;
out vec4 vertex_texels;
out vec4 vertex_color;
out vec4 along;
out vec4 up;
void main()
{
   vertex_quad = quad;
   vertex_texels = texels;
   vertex_color = text_color;
   vec4 c = mvp * vec4(pos, 1.0);
#ifdef SCREEN
   // The label's position on a whole pixel: glyphs land on the texel grid.
   vec2 window = to_window(c);
   c = pixel_offset(c, floor(window + 0.5) - window);
   along = vec4(2.0 / viewport_size.x * c.w, 0.0, 0.0, 0.0);
   up = vec4(0.0, 2.0 / viewport_size.y * c.w, 0.0, 0.0);
   // Behind the eye: no glyphs (the geometry stage drops them).
   if (c.w <= 0.0) vertex_quad = vec4(0.0);
#else
   along = mvp * vec4(1.0, 0.0, 0.0, 0.0);
   up = mvp * vec4(0.0, 1.0, 0.0, 0.0);
#endif
   gl_Position = c;
}"""

GEOMETRY_SOURCE = """
uniform sampler2D atlas;
layout ( points ) in;
layout ( triangle_strip, max_vertices = 4 ) out;
in vec4 vertex_quad[];
in vec4 vertex_texels[];
in vec4 along[];
in vec4 up[];
in vec4 vertex_color[];
out vec2 uv;
flat out vec4 fragment_color;
void main()
{
   vec4 q = vertex_quad[0];
   // Texels count rows down from the top of the atlas, which lies at v = 1.
   vec2 size = vec2(textureSize(atlas, 0));
   vec4 t = vec4(vertex_texels[0].x / size.x, 1.0 - vertex_texels[0].y / size.y,
                 vertex_texels[0].z / size.x, 1.0 - vertex_texels[0].w / size.y);
   if (q.x == q.z) return;
   vec4 c = gl_in[0].gl_Position;
   fragment_color = vertex_color[0];
   uv = t.xw; gl_Position = c + q.x * along[0] + q.y * up[0]; EmitVertex();
   uv = t.zw; gl_Position = c + q.z * along[0] + q.y * up[0]; EmitVertex();
   uv = t.xy; gl_Position = c + q.x * along[0] + q.w * up[0]; EmitVertex();
   uv = t.zy; gl_Position = c + q.z * along[0] + q.w * up[0]; EmitVertex();
   EndPrimitive();
}"""

FRAGMENT_SOURCE = """
// The colour comes through the vertex stage: llvmpipe copies its fragment
// constants whenever a value the fragment stage reads changes between draws.
uniform sampler2D atlas;
flat in vec4 fragment_color;
in vec2 uv;
layout ( location = 0 ) out vec4 color;
void main()
{
   if (texture(atlas, uv).r < 0.5) discard;
   color = fragment_color;
}"""


def _sources(space: str) -> Tuple[str, str, str]:
    header = _common.HEADER + ("#define SCREEN\n" if space == "screen" else "")
    return (header + VERTEX_SOURCE, header + GEOMETRY_SOURCE, header + FRAGMENT_SOURCE)


SOURCES = {space: _sources(space) for space in SPACES}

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

    buffer = tspy.Buffer(np.tile(np.asarray(at, dtype=np.float32), (count, 1)))
    if count:
        buffer.set_attribute(_common.EXTRA_LOCATION, rects)
        buffer.set_attribute(_common.EXTRA2_LOCATION, texels)
    obj = _common.make_object(buffer, f"{KIND}-{space}", SOURCES[space], tspy.Object.DrawingStyle.DS_points,
                              {"text_color": _common.vec4_value(rgba)})
    _give_atlas(obj)
    return obj

