"""Lines wider than GL points reach: each segment a capsule drawn from two
triangles.

The geometry stage turns each segment into a rectangle `width` pixels across,
reaching `width / 2` beyond its start (and beyond its end where no segment of
the same polyline starts there), and the fragment stage keeps the pixels whose
centres lie within `width / 2` of the segment. So ends are round caps and a
polyline's corners are round joins (each drawn by the segment that starts
there). A segment that crosses the camera's near plane is cut there first.
Positions are at location 0 and per-point colours at the engine's RGBA
location, so the engine picks these lines like any.
"""

from typing import Optional

import numpy as np

import tspy
from tessor.primitives import _common

KIND = "lines as capsules"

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
// start's square covers the round join with the segment before it. Separate
// segments (-1) reach beyond both ends.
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
   // Pixel centres exactly half the width away are inside: a hair of margin.
   float h = 0.5 * line_width + 0.05;
   float beyond_end = last_segment < 0 || gl_PrimitiveIDIn == last_segment ? h : 0.0;
   segment = vec4(wa, wb);
   half_width = 0.5 * line_width;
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
   vec2 q = p - t * d;
   if (dot(q, q) > half_width * half_width) discard;
   color = fragment_color;
}"""

SOURCES = (VERTEX_SOURCE, GEOMETRY_SOURCE, FRAGMENT_SOURCE)


def capsules(buffer: tspy.Buffer, count: int, line_width: float, color: _common.Color,
             rgba: Optional[np.ndarray], strip: bool) -> tspy.Object:
    """An object drawing `buffer` (`count` positions at location 0, and the
    polyline's index pairs for `strip`) as capsules `line_width` pixels wide,
    in `color` or, given `rgba`, each point's own."""
    if rgba is not None:
        buffer.set_attribute(_common.RGBA_LOCATION, rgba)
    return _common.make_object(buffer, KIND, SOURCES, tspy.Object.DrawingStyle.DS_lines,
                               {"line_width": line_width, "line_color": _common.vec4_value(color),
                                "use_colors": int(rgba is not None), "last_segment": count - 2 if strip else -1})
