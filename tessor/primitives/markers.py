"""Points with a size: `points(positions, size, color, shape=..., size_space=...)`.

Each point has a square around it, `size` across, which the geometry stage
covers with one triangle:
pixels for `size_space="screen"` (the same at any distance), world units
(object units, under the object's model matrix) for `"world"` (growing as the
camera comes closer). The fragment stage keeps the square (`"square"`), the
disc inside it (`"disc"`), or shades that disc as a sphere lit from above
and beside the eye and writes the depth of the sphere's surface, so that
spheres cut into each other and into surfaces where they meet (`"sphere"`).

Edges are not anti-aliased by the primitive itself (points stay opaque and
depth-tested): the fragment stage keeps a pixel whose centre is inside, so
multisampling does not smooth them either.
"""

from typing import Any, Optional, Tuple

import tspy
from tessor.primitives import _common

KIND = "points"
SHAPES = ("disc", "square", "sphere")
SIZE_SPACES = ("screen", "world")

# The vertex stage does the work (llvmpipe runs it on many vertices at once);
# the geometry stage only emits each point's four corners.
VERTEX_SOURCE = _common.CLIP_HELPERS + """
layout ( location = POSITION_LOCATION ) in vec3 pos;
layout ( location = RGBA_LOCATION ) in vec4 rgba;
layout ( location = EXTRA_LOCATION ) in float point_sizes;
uniform int use_colors;
uniform int use_sizes;
uniform int world_size;
uniform vec4 point_color;
uniform float point_size;
uniform int shape;
out vec4 vertex_color;
out vec2 vertex_radius;
out int vertex_shape;
#ifdef SPHERE
out vec4 vertex_toward_eye;
#endif
void main()
{
   vertex_color = use_colors != 0 ? rgba : point_color;
   vertex_shape = shape;
   float size = use_sizes != 0 ? point_sizes : point_size;
   vec4 c = mvp * vec4(pos, 1.0);
   // Clip-space y per object unit across the screen: the length of the matrix's
   // second row (the lens's y scale times the model's scale).
   float y_scale = length(vec3(mvp[0][1], mvp[1][1], mvp[2][1]));
   float pixels_per_unit = y_scale / c.w * 0.5 * viewport_size.y;
   float radius_px = world_size != 0 ? 0.5 * size * pixels_per_unit : 0.5 * size;
   if (world_size == 0) {
      // The square's corner on a whole pixel: the same pixels wherever the point is.
      vec2 window = to_window(c);
      c = pixel_offset(c, floor(window - radius_px + 0.5) + radius_px - window);
   }
   // Behind the eye: no corners (the geometry stage drops it).
   vertex_radius = c.w > 0.0 ? radius_px * 2.0 / viewport_size * c.w : vec2(-1.0);
#ifdef SPHERE
   // The eye is where clip z falls fastest: a sphere's near surface lies
   // radius object units from the centre that way.
   vec3 toward_eye = -normalize(vec3(mvp[0][2], mvp[1][2], mvp[2][2]));
   vertex_toward_eye = mvp * vec4(toward_eye * radius_px / pixels_per_unit, 0.0);
#endif
   gl_Position = c;
}"""

GEOMETRY_SOURCE = """
layout ( points ) in;
layout ( triangle_strip, max_vertices = 3 ) out;
in vec4 vertex_color[];
in vec2 vertex_radius[];
in int vertex_shape[];
flat out vec4 fragment_color;
flat out int fragment_shape;
out vec2 corner;
#ifdef SPHERE
in vec4 vertex_toward_eye[];
flat out vec4 centre_clip;
flat out vec4 toward_eye_clip;
#endif
void main()
{
   vec4 c = gl_in[0].gl_Position;
   vec2 r = vertex_radius[0];
   if (r.x < 0.0) return;
   fragment_color = vertex_color[0];
   fragment_shape = vertex_shape[0];
#ifdef SPHERE
   centre_clip = c;
   toward_eye_clip = vertex_toward_eye[0];
#endif
   // One triangle around the square: llvmpipe sets up each triangle at a cost
   // that outweighs the few pixels the fragment stage then drops.
   corner = vec2(-1.0, -1.0); gl_Position = c + vec4(-r.x, -r.y, 0.0, 0.0); EmitVertex();
   corner = vec2(3.0, -1.0); gl_Position = c + vec4(3.0 * r.x, -r.y, 0.0, 0.0); EmitVertex();
   corner = vec2(-1.0, 3.0); gl_Position = c + vec4(-r.x, 3.0 * r.y, 0.0, 0.0); EmitVertex();
   EndPrimitive();
}"""

# Per-object values come through the vertex stage: llvmpipe copies its fragment
# constants whenever a value the fragment stage reads changes between draws.
FRAGMENT_SOURCE = """
flat in vec4 fragment_color;
flat in int fragment_shape;
in vec2 corner;
#ifdef SPHERE
flat in vec4 centre_clip;
flat in vec4 toward_eye_clip;
#endif
layout ( location = 0 ) out vec4 color;
const vec3 light = vec3(-0.408248, 0.408248, 0.816497);
void main()
{
   float r2 = dot(corner, corner);
   if (fragment_shape == 1 ? max(abs(corner.x), abs(corner.y)) > 1.0 : r2 > 1.0) discard;
   color = fragment_color;
#ifdef SPHERE
   // The sphere's surface facing the eye: x right, y up, z towards the viewer.
   vec3 n = vec3(corner, sqrt(1.0 - r2));
   vec4 surface = centre_clip + n.z * toward_eye_clip;
   gl_FragDepth = 0.5 * (surface.z / surface.w) + 0.5;
   float diffuse = max(dot(n, light), 0.0);
   float highlight = pow(max(dot(n, normalize(light + vec3(0.0, 0.0, 1.0))), 0.0), 32.0);
   color = vec4(fragment_color.rgb * (0.3 + 0.7 * diffuse) + 0.25 * highlight, fragment_color.a);
#endif
}"""


def _sources(sphere: bool) -> Tuple[str, str, str]:
    header = _common.HEADER + ("#define SPHERE\n" if sphere else "")
    return (header + VERTEX_SOURCE, header + GEOMETRY_SOURCE, header + FRAGMENT_SOURCE)


# Spheres write their depth, which costs the early depth test: a program of their own.
SOURCES = {False: _sources(False), True: _sources(True)}



def points(positions: Any, size: float = 4.0, color: Any = (1, 1, 1), *, colors: Optional[Any] = None,
           sizes: Optional[Any] = None, shape: str = "disc", size_space: str = "screen") -> tspy.Object:
    """Points at `positions`, an (N, 3) array, each `size` across: pixels with
    `size_space="screen"`, world units with `"world"`. `shape` is `"disc"`,
    `"square"` or `"sphere"` (shaded, with a sphere's depth). `color` is
    (r, g, b) or (r, g, b, a); `colors`, (N, 3) or (N, 4), and `sizes`, (N,),
    give each point its own. Returns a `tspy.Object` to add to a scene."""
    function = "points()"
    centres = _common.vectors(function, "positions", positions)
    point_size = _common.positive(function, "size", size)
    base = _common.color(function, color)
    shape = _common.choice(function, "shape", shape, SHAPES)
    size_space = _common.choice(function, "size_space", size_space, SIZE_SPACES)
    count = len(centres)
    rgba = None if colors is None else _common.colors(function, colors, count)
    each_size = None if sizes is None else _common.sizes(function, "sizes", sizes, count)

    buffer = tspy.Buffer(centres)
    if rgba is not None:
        buffer.set_attribute(_common.RGBA_LOCATION, rgba)
    if each_size is not None:
        buffer.set_attribute(_common.EXTRA_LOCATION, each_size.reshape(-1, 1))
    sphere = shape == "sphere"
    return _common.make_object(buffer, "spheres" if sphere else KIND, SOURCES[sphere],
                               tspy.Object.DrawingStyle.DS_points,
                               {"point_size": point_size, "point_color": _common.vec4_value(base),
                                "use_colors": int(rgba is not None), "use_sizes": int(each_size is not None),
                                "shape": SHAPES.index(shape), "world_size": int(size_space == "world")})
