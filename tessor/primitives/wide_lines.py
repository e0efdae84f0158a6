"""Lines with a width in pixels: `lines(points, width, color)`.

Each segment is a capsule: the pixels whose centres lie within `width / 2` of
it. So ends are round caps and a polyline's corners are round joins, whatever
their angle, and the width is the same at any distance. The fragment stage
keeps those pixels; what it is given to test are GL points (squares) from the
geometry stage, because on llvmpipe a point costs far less than the triangles
of a quad. The segments of a polyline go in groups of four: every vertex
carries its group's five points, the vertex stage projects them, and a group
whose points lie within 8 pixels of each other is one point covering all four
capsules (the fragment stage keeps the pixels near any of them), at the
group's mean depth. Any other segment is cut at the camera's near plane and at
the picture's edges, then covered by points along it, each spanning at most 8
pixels of it or the width, whichever is more (at most 32 points, each at most
255 pixels across, the largest llvmpipe draws), each at the segment's depth at
its middle. So where a line passes through a surface the cut is placed to
within a few pixels. The engine enables GL_PROGRAM_POINT_SIZE for a program
whose geometry stage emits points. Lines wider than 100 pixels, which such
points cannot cover, are drawn as the same capsules from two triangles a
segment instead (tessor.primitives.capsule_lines), at the depth of each pixel.

Edges are not anti-aliased by the primitive itself (no blending, so lines stay
opaque and depth-tested like any surface): a pixel is drawn when its centre is
inside, so a width of w covers w ± 1 pixels across.
"""

from typing import Any, Dict, Optional, Tuple

import numpy as np

import tspy
from tessor.primitives import _common, capsule_lines

KIND = "lines"

# Segments drawn together: each vertex carries its group's GROUP + 1 points
# (and their colours), so that every segment's geometry stage sees the whole
# group and all of them agree on whether the group is drawn as one.
GROUP = 4
GROUP_LOCATION = _common.EXTRA_LOCATION               # GROUP + 1 positions, vec3 each
GROUP_COLOR_LOCATION = GROUP_LOCATION + GROUP + 1     # their colours, packed in two vec4
# A group is one point when its points lie within this many pixels (before the
# width); a segment longer than PIECE pixels is covered by several points.
COMPACT = 8.0
PIECE = 8.0
# Points of a segment, at most: the geometry stage's output limit (1024
# components) over the 8 vec4 slots each point takes.
MAX_PIECES = 32
# The largest point llvmpipe (and most drivers) draw is 255 pixels: with a
# segment clipped to the picture first, pieces stay below it for widths up to
# MAX_WIDTH on a picture up to about 5,000 pixels across. Wider lines are
# capsules of two triangles a segment (capsule_lines).
MAX_WIDTH = 100.0

DEFINES = f"""
#define GROUP {GROUP}
#define COMPACT {COMPACT}
#define PIECE {PIECE}
#define MAX_PIECES {MAX_PIECES}
"""

GROUP_BLOCK = """
{
   flat vec4 ends[3];   // the group's five points (window x, y), then the half width and the group's depth
   flat vec4 box;       // their window bounds, (low, high), if the group is drawn as one; else empty
#ifdef POINT_COLORS
   flat uvec4 rgba;     // the colours of points 0 to 3, as packUnorm4x8
   flat uint last_rgba; // of point 4
#endif
}"""

# The vertex stage does the work per group (llvmpipe runs it on many vertices
# at once); the geometry stage only places points. llvmpipe runs every
# instruction of a stage for every primitive (the branches not taken too): what
# a stage holds costs, so colours per point are a program of their own.
VERTEX_SOURCE = DEFINES + _common.CLIP_HELPERS + "".join(
    f"layout ( location = {GROUP_LOCATION + k} ) in vec3 point{k};\n" for k in range(GROUP + 1)) + f"""
#ifdef POINT_COLORS
// Colours as bytes in floats (whole numbers below 2^24, exact): the red,
// green and blue of each point, then the alphas, three to a float.
layout ( location = {GROUP_COLOR_LOCATION} ) in vec4 packed_rgb;
layout ( location = {GROUP_COLOR_LOCATION + 1} ) in vec4 packed_rest;
#endif
""" + """
layout ( location = POSITION_LOCATION ) in vec3 pos;
uniform float line_width;
out Group""" + GROUP_BLOCK + """ group;
uint rgba_of(float rgb, float alphas, int shift)
{
   return uint(rgb) | (((uint(alphas) >> shift) & 255u) << 24);
}
void main()
{
   vec4 clip[GROUP + 1] = vec4[](mvp * vec4(point0, 1.0), mvp * vec4(point1, 1.0), mvp * vec4(point2, 1.0),
                                 mvp * vec4(point3, 1.0), mvp * vec4(point4, 1.0));
   // The group as one point: all its points in front of the eye, within
   // COMPACT pixels of each other.
   bool in_front = true;
   vec2 e[GROUP + 1];
   float depth = 0.0;
   vec2 lo = vec2(1e30);
   vec2 hi = vec2(-1e30);
   for (int k = 0; k <= GROUP; ++k) {
      in_front = in_front && clip[k].z + clip[k].w > 0.0;
      vec3 ndc = clip[k].xyz / clip[k].w;
      e[k] = (ndc.xy * 0.5 + 0.5) * viewport_size;
      depth += ndc.z / float(GROUP + 1);
      lo = min(lo, e[k]);
      hi = max(hi, e[k]);
   }
   bool compact = in_front && max(hi.x - lo.x, hi.y - lo.y) <= COMPACT;
   group.box = compact ? vec4(lo, hi) : vec4(1.0, 0.0, 0.0, 0.0);
   group.ends[0] = vec4(e[0], e[1]);
   group.ends[1] = vec4(e[2], e[3]);
   group.ends[2] = vec4(e[4], 0.5 * line_width, depth);
#ifdef POINT_COLORS
   group.rgba = uvec4(rgba_of(packed_rgb.x, packed_rest.y, 0), rgba_of(packed_rgb.y, packed_rest.y, 8),
                      rgba_of(packed_rgb.z, packed_rest.y, 16), rgba_of(packed_rgb.w, packed_rest.z, 0));
   group.last_rgba = rgba_of(packed_rest.x, packed_rest.z, 8);
#endif
   gl_Position = mvp * vec4(pos, 1.0);
}"""

GEOMETRY_SOURCE = DEFINES + _common.CLIP_HELPERS + """
layout ( lines ) in;
layout ( points, max_vertices = MAX_PIECES ) out;
uniform int group_size;
in Group""" + GROUP_BLOCK + """ group[];
// What the fragment stage draws: the four segments through five points, the
// half width, and their colours.
flat out vec4 ends[3];
#ifdef POINT_COLORS
flat out uvec4 end_rgba;
flat out uint end_last_rgba;
uvec4 point_rgba;
uint point_last_rgba;
uint mix_rgba(uint a, uint b, float t)
{
   return packUnorm4x8(mix(unpackUnorm4x8(a), unpackUnorm4x8(b), t));
}
#else
uniform vec4 line_color;
flat out vec4 fragment_color;
#endif
vec4 point_ends[3];

// One point covering the window rectangle lo..hi, or its part inside the
// picture (a point whose centre leaves the picture is not drawn), at window
// depth `depth`.
void cover(vec2 lo, vec2 hi, float depth)
{
   lo = max(lo, vec2(0.0));
   hi = min(hi, viewport_size);
   if (lo.x > hi.x || lo.y > hi.y) return;
   ends = point_ends;
#ifdef POINT_COLORS
   end_rgba = point_rgba;
   end_last_rgba = point_last_rgba;
#else
   fragment_color = line_color;
#endif
   vec2 size = hi - lo;
   gl_PointSize = max(size.x, size.y);
   gl_Position = vec4((lo + hi) / viewport_size - 1.0, depth * 2.0 - 1.0, 1.0);
   EmitVertex();
}
void main()
{
   // Pixel centres exactly half the width away are inside: a hair of margin.
   float h = group[0].ends[2].z + 0.05;
   int first = gl_PrimitiveIDIn % group_size;
   vec4 box = group[0].box;
   point_ends = group[0].ends;
#ifdef POINT_COLORS
   point_rgba = group[0].rgba;
   point_last_rgba = group[0].last_rgba;
#endif
   if (box.x <= box.z) {
      // Drawn by the group's first segment.
      if (first == 0) cover(box.xy - h, box.zw + h, group[0].ends[2].w * 0.5 + 0.5);
      return;
   }
   // Otherwise each segment alone: cut at the near plane (z = -w), then to
   // the picture widened by the half width, then covered by points along it,
   // each at the depth of the segment at its middle.
   vec4 a = gl_in[0].gl_Position;
   vec4 b = gl_in[1].gl_Position;
   float da = a.z + a.w;
   float db = b.z + b.w;
   if (da < 0.0 && db < 0.0) return;
   float ta = da < 0.0 ? da / (da - db) : 0.0;
   float tb = db < 0.0 ? 1.0 - db / (db - da) : 1.0;
   vec4 ca = mix(a, b, ta);
   vec4 cb = mix(a, b, tb);
   vec3 wa = vec3((ca.xy / ca.w * 0.5 + 0.5) * viewport_size, ca.z / ca.w * 0.5 + 0.5);
   vec3 along = vec3((cb.xy / cb.w * 0.5 + 0.5) * viewport_size, cb.z / cb.w * 0.5 + 0.5) - wa;
   float t0 = 0.0;
   float t1 = 1.0;
   for (int axis = 0; axis < 2; ++axis) {
      float low = -h - 1.0 - wa[axis];
      float high = viewport_size[axis] + h + 1.0 - wa[axis];
      float u = low / along[axis];
      float v = high / along[axis];
      bool still = abs(along[axis]) < 1e-6;
      t0 = still ? (low > 0.0 ? 2.0 : t0) : max(t0, min(u, v));
      t1 = still ? (high < 0.0 ? -1.0 : t1) : min(t1, max(u, v));
   }
   if (t0 > t1) return;
   vec3 e0 = wa + t0 * along;
   vec3 e1 = wa + t1 * along;
   point_ends[0] = vec4(e0.xy, e1.xy);
   point_ends[1] = vec4(e1.xy, e1.xy);
   point_ends[2] = vec4(e1.xy, group[0].ends[2].zw);
#ifdef POINT_COLORS
   uint colors[GROUP + 1] = uint[](point_rgba.x, point_rgba.y, point_rgba.z, point_rgba.w, point_last_rgba);
   uint c0 = colors[first];
   uint c1 = colors[first + 1];
   uint end = mix_rgba(c0, c1, mix(ta, tb, t1));
   point_rgba = uvec4(mix_rgba(c0, c1, mix(ta, tb, t0)), end, end, end);
   point_last_rgba = end;
#endif
   vec2 step = e1.xy - e0.xy;
   // A point costs its square: a span as long as the line is wide costs least per pixel of line.
   int pieces = clamp(int(ceil(max(abs(step.x), abs(step.y)) / max(PIECE, 2.0 * h))), 1, MAX_PIECES);
   step /= float(pieces);
   for (int k = 0; k < pieces; ++k) {
      vec2 p = e0.xy + float(k) * step;
      cover(min(p, p + step) - h, max(p, p + step) + h, mix(e0.z, e1.z, (float(k) + 0.5) / float(pieces)));
   }
}"""

FRAGMENT_SOURCE = DEFINES + """
flat in vec4 ends[3];
#ifdef POINT_COLORS
flat in uvec4 end_rgba;
flat in uint end_last_rgba;
#else
flat in vec4 fragment_color;
#endif
layout ( location = 0 ) out vec4 color;
void main()
{
   vec2 e[GROUP + 1] = vec2[](ends[0].xy, ends[0].zw, ends[1].xy, ends[1].zw, ends[2].xy);
   float h = ends[2].z;
   // The nearest of the four segments to the pixel's centre, in pixels: round ends.
   vec2 p = gl_FragCoord.xy;
   float best = 1e30;
#ifdef POINT_COLORS
   float best_t = 0.0;
   int best_k = 0;
#endif
   for (int k = 0; k < GROUP; ++k) {
      vec2 r = p - e[k];
      vec2 d = e[k + 1] - e[k];
      float t = clamp(dot(r, d) / max(dot(d, d), 1e-8), 0.0, 1.0);
      vec2 q = r - t * d;
      float distance2 = dot(q, q);
#ifdef POINT_COLORS
      if (distance2 < best) { best_t = t; best_k = k; }
#endif
      best = min(best, distance2);
   }
   if (best > h * h) discard;
#ifdef POINT_COLORS
   uint rgba[GROUP + 1] = uint[](end_rgba.x, end_rgba.y, end_rgba.z, end_rgba.w, end_last_rgba);
   color = mix(unpackUnorm4x8(rgba[best_k]), unpackUnorm4x8(rgba[best_k + 1]), best_t);
#else
   color = fragment_color;
#endif
}"""


def _sources(point_colors: bool) -> Tuple[str, str, str]:
    header = _common.HEADER + ("#define POINT_COLORS\n" if point_colors else "")
    return (header + VERTEX_SOURCE, header + GEOMETRY_SOURCE, header + FRAGMENT_SOURCE)


SOURCES = _sources(False)
COLORED_SOURCES = _sources(True)


def _group_attributes(count: int, strip: bool) -> np.ndarray:
    """Per vertex, the indices of its group's GROUP + 1 points: from the
    group's first point on (the last point repeated past the end) for a
    polyline, the vertex's segment's two ends for separate segments."""
    vertex = np.arange(count)
    if strip:
        first = vertex - vertex % GROUP
        members: np.ndarray = np.minimum(first[:, None] + np.arange(GROUP + 1), count - 1)
        return members
    first = vertex - vertex % 2
    return first[:, None] + np.minimum(np.arange(GROUP + 1), 1)


def _packed_colors(rgba: np.ndarray, members: np.ndarray) -> np.ndarray:
    """The colours of each vertex's group as bytes in two vec4 of floats:
    each point's red, green and blue as one whole number, then the alphas."""
    byte = np.round(np.clip(rgba, 0.0, 1.0) * 255.0).astype(np.uint32)[members]
    rgb = byte[..., 0] | byte[..., 1] << 8 | byte[..., 2] << 16
    alpha = byte[..., 3]
    packed = np.zeros((len(members), 8), dtype=np.float32)
    packed[:, :5] = rgb
    packed[:, 5] = alpha[:, 0] | alpha[:, 1] << 8 | alpha[:, 2] << 16
    packed[:, 6] = alpha[:, 3] | alpha[:, 4] << 8
    return packed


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
    if strip:
        # A polyline as pairs (0, 1), (1, 2), ...: the segments the engine's pick draws.
        ends = np.arange(max(count - 1, 0), dtype=np.uint32)
        buffer.add_index_buffer(np.stack([ends, ends + 1], axis=1).reshape(-1))
    if line_width > MAX_WIDTH:
        return capsule_lines.capsules(buffer, count, line_width, base, rgba, strip)
    members = _group_attributes(count, strip)
    for k in range(GROUP + 1):
        buffer.set_attribute(GROUP_LOCATION + k, positions[members[:, k]])
    if rgba is not None:
        packed = _packed_colors(rgba, members)
        buffer.set_attribute(GROUP_COLOR_LOCATION, np.ascontiguousarray(packed[:, :4]))
        buffer.set_attribute(GROUP_COLOR_LOCATION + 1, np.ascontiguousarray(packed[:, 4:]))
    uniforms: Dict[str, Any] = {"line_width": line_width, "group_size": GROUP if strip else 1}
    if rgba is None:
        uniforms["line_color"] = _common.vec4_value(base)
    kind, sources = (KIND, SOURCES) if rgba is None else (KIND + " with colours", COLORED_SOURCES)
    return _common.make_object(buffer, kind, sources, tspy.Object.DrawingStyle.DS_lines, uniforms)
