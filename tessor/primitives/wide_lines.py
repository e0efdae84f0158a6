"""Lines with a width in pixels: `lines(points, width, color)`.

Each segment is drawn as a capsule: the geometry stage turns it into a
rectangle `width` pixels across, reaching `width / 2` beyond its start (and
beyond its end where no segment of the same polyline starts there), and the
fragment stage keeps the pixels whose centres lie within `width / 2` of the
segment. So ends are round caps and a polyline's corners are round joins
(each drawn by the segment that starts there), whatever their angle, and the
width is the same at any distance. A segment
that crosses the camera's near plane is cut there first.

Edges are not anti-aliased by the primitive itself (no blending, so lines stay
opaque and depth-tested like any surface): a pixel is drawn when its centre is
inside, so a width of w covers w ± 1 pixels across. With multisampling the
long sides are smoothed by the samples; the round ends are not.
"""

from typing import Any, Optional

import numpy as np

import tspy
from tessor.primitives import _common

KIND = "lines"

VERTEX_SOURCE = _common.HEADER + _common.CLIP_HELPERS + """
layout ( location = POSITION_LOCATION ) in vec3 pos;
layout ( location = RGBA_LOCATION ) in vec4 rgba;
uniform int use_colors;
uniform vec4 line_color;
out vec4 vertex_color;
void main()
{
   vertex_color = use_colors != 0 ? rgba : line_color;
   gl_Position = mvp * vec4(pos, 1.0);
}"""

GEOMETRY_SOURCE = _common.HEADER + _common.CLIP_HELPERS + """
layout ( lines ) in;
layout ( triangle_strip, max_vertices = 4 ) out;
uniform float line_width;
// A polyline's segments reach beyond their start only, except the last: each
// start's square covers the round join with the segment before it, and
// overlapping joins are pixels filled twice. Separate segments reach beyond both ends.
uniform int last_segment;
in vec4 vertex_color[];
out vec4 fragment_color;
flat out vec4 segment;
flat out float half_width;
void main()
{
   vec4 a = gl_in[0].gl_Position;
   vec4 b = gl_in[1].gl_Position;
   vec4 color_a = vertex_color[0];
   vec4 color_b = vertex_color[1];
   // Cut at the near plane (z = -w): beyond it the screen position is meaningless.
   float da = a.z + a.w;
   float db = b.z + b.w;
   if (da < 0.0 && db < 0.0) return;
   if (da < 0.0) { float t = da / (da - db); a = mix(a, b, t); color_a = mix(color_a, color_b, t); }
   if (db < 0.0) { float t = db / (db - da); b = mix(b, a, t); color_b = mix(color_b, color_a, t); }
   vec2 wa = to_window(a);
   vec2 wb = to_window(b);
   vec2 along = wb - wa;
   float length_px = length(along);
   along = length_px > 1e-4 ? along / length_px : vec2(1.0, 0.0);
   vec2 across = vec2(-along.y, along.x);
   float h = 0.5 * line_width;
   float beyond_end = last_segment < 0 || gl_PrimitiveIDIn == last_segment ? h : 0.0;
   segment = vec4(wa, wb);
   half_width = h;
   fragment_color = color_a;
   gl_Position = pixel_offset(a, h * (-along + across)); EmitVertex();
   gl_Position = pixel_offset(a, h * (-along - across)); EmitVertex();
   fragment_color = color_b;
   gl_Position = pixel_offset(b, beyond_end * along + h * across); EmitVertex();
   gl_Position = pixel_offset(b, beyond_end * along - h * across); EmitVertex();
   EndPrimitive();
}"""

# The width comes through the geometry stage: llvmpipe copies its fragment
# constants whenever a value the fragment stage reads changes between draws.
FRAGMENT_SOURCE = _common.HEADER + """
in vec4 fragment_color;
flat in vec4 segment;
flat in float half_width;
layout ( location = 0 ) out vec4 color;
void main()
{
   // Distance from the pixel's centre to the segment, in pixels: round ends.
   vec2 p = gl_FragCoord.xy - segment.xy;
   vec2 d = segment.zw - segment.xy;
   float t = clamp(dot(p, d) / max(dot(d, d), 1e-8), 0.0, 1.0);
   if (length(p - t * d) > half_width) discard;
   color = fragment_color;
}"""

SOURCES = (VERTEX_SOURCE, GEOMETRY_SOURCE, FRAGMENT_SOURCE)


def lines(points: Any, width: float = 1.0, color: Any = (1, 1, 1), *, colors: Optional[Any] = None,
          strip: bool = True) -> tspy.Object:
    """A line `width` pixels wide at any distance through `points`, an (N, 3)
    array: a polyline through them all (`strip=True`) or separate segments
    from consecutive pairs (`strip=False`, N even). `color` is (r, g, b) or
    (r, g, b, a); `colors`, (N, 3) or (N, 4), gives each point its own,
    blended along the segments. Ends and corners are round (see the module's
    docstring). Returns a `tspy.Object` to add to a scene."""
    function = "lines()"
    positions = _common.vectors(function, "points", points)
    line_width = _common.positive(function, "width", width)
    base = _common.color(function, color)
    strip = _common.flag(function, "strip", strip)
    count = len(positions)
    if not strip and count % 2:
        raise ValueError(f"{function}: with strip=False points come in pairs, got {count} points")
    rgba = None if colors is None else _common.colors(function, colors, count)

    buffer = tspy.Buffer(positions)
    if rgba is not None:
        buffer.set_attribute(_common.RGBA_LOCATION, rgba)
    if strip:
        # A polyline as pairs (0, 1), (1, 2), ...: each segment its own capsule.
        ends = np.arange(max(count - 1, 0), dtype=np.uint32)
        buffer.add_index_buffer(np.stack([ends, ends + 1], axis=1).reshape(-1))
    return _common.make_object(buffer, KIND, SOURCES, tspy.Object.DrawingStyle.DS_lines,
                               {"line_width": line_width, "line_color": _common.vec4_value(base),
                                "use_colors": int(rgba is not None), "last_segment": count - 2 if strip else -1})
