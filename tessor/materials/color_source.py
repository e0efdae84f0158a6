"""The colour sources every tessor material shares: the piece of GLSL that
says what colour (and alpha) a surface has before it is lit.

A surface's colour is `base_color` times one per-vertex source chosen by
`color_source`, times the base texture where `use_texture` is 1:

| `color_source` | per-vertex source |
|---|---|
| 0 | none: `base_color` alone |
| 1 | the buffer's colour (location 3), alpha 1 |
| 2 | per-vertex RGBA (location 2) |
| 3 | a scalar per vertex (location 5) through a colour map (`tessor.set_scalars`) |

Alpha is base colour alpha × vertex alpha × texture alpha. Fragments whose
alpha is under `alpha_cutoff` are discarded when `alpha_cutoff` is above 0;
`opaque` 1 writes alpha 1 whatever the sources say (glTF's "OPAQUE").

How the piece is split between the stages, for programs that use it:

- the vertex stage reads every uniform above except the textures, so that an
  object's own values (`Object.set_uniform`) change only vertex-stage state
  between draws (llvmpipe copies its whole fragment-stage constant state when
  a value the fragment stage reads changes). It writes `v_color` (smooth:
  `base_color` times the per-vertex colour; both are linear across a
  triangle, so the product may be interpolated), `v_texcoord_scalar` (the
  texture coordinates, and the scalar's place between `scalar_limits`: 0 at
  the low one, 1 at the high one; linear in the value, so interpolating it
  interpolates the value) and the flat `v_color_options` (use_texture,
  alpha_cutoff, opaque, scalars on). `COLOR_VERTEX_MAIN` is the statement
  that writes them. The texture coordinates and the scalar share one
  interpolated vector: each vector a fragment shader reads costs llvmpipe
  setup per triangle and work per pixel, and programs that never show
  scalars would otherwise pay for one more.
- the fragment stage gets `vec4 surface_color()`: the colour with its alpha,
  after the cut-off (it may discard), and the texture coordinates as
  `v_texcoord`. The scalars' colour is read there, per pixel, from the
  `scalar_map` lookup texture (N x 1, texel centres at both ends, the place
  clamped to 0..1; NaN gives transparent (0, 0, 0, 0)), so a triangle shows
  the map between its corners' values, not a blend of their colours.

A new source (another per-vertex value, a colour map) is one more case of
`color_source` in `COLOR_VERTEX_MAIN`, its attribute in `COLOR_ATTRIBUTES`,
and, where it needs the fragment stage, one more step in `surface_color()`.
"""

from typing import Any, Dict, Tuple

COLOR_ATTRIBUTES: Tuple[str, ...] = ("texcoord", "rgba", "color", "scalar")

# Defaults: set by every program that uses the piece.
BASE_COLOR = (1.0, 1.0, 1.0, 1.0)
COLOR_SOURCE = 1
SCALAR_SOURCE = 3  # the value of `color_source` that takes the colour from the scalars
SCALAR_LIMITS = (0.0, 1.0)
USE_TEXTURE = 0
ALPHA_CUTOFF = 0.0
OPAQUE = 0

# The uniforms whose values switch parts of the piece on or off (the engine
# folds them: tessor.fold_uniforms).
COLOR_SWITCHES: Tuple[str, ...] = ("color_source", "use_texture", "alpha_cutoff", "opaque")

COLOR_VERTEX = """
uniform vec4 base_color;
uniform int color_source;
uniform int use_texture;
uniform float alpha_cutoff;
uniform int opaque;
uniform vec2 scalar_limits;
out vec4 v_color;
out vec3 v_texcoord_scalar;
flat out vec4 v_color_options;
"""

COLOR_VERTEX_MAIN = """
   vec4 source_color = color_source == 1 ? vec4(col, 1.0) : (color_source == 2 ? rgba : vec4(1.0));
   v_color = base_color * source_color;
   v_texcoord_scalar = vec3(uv, (scalar - scalar_limits.x) / (scalar_limits.y - scalar_limits.x));
   v_color_options = vec4(float(use_texture), alpha_cutoff, float(opaque), float(color_source == 3));
"""

COLOR_FRAGMENT = """
in vec4 v_color;
in vec3 v_texcoord_scalar;
#define v_texcoord v_texcoord_scalar.xy
#define v_scalar v_texcoord_scalar.z
flat in vec4 v_color_options;
#ifndef NO_TEXTURE
uniform sampler2D base_texture;
#endif
#ifndef NO_SCALARS
uniform sampler2D scalar_map;
vec4 scalar_color()
{
   if (isnan(v_scalar)) return vec4(0.0);
   float texels = float(textureSize(scalar_map, 0).x);
   return texture(scalar_map, vec2((0.5 + clamp(v_scalar, 0.0, 1.0) * (texels - 1.0)) / texels, 0.5));
}
#endif
vec4 surface_color()
{
   vec4 c = v_color;
#ifndef NO_SCALARS
   if (v_color_options.w != 0.0) c *= scalar_color();
#endif
#ifndef NO_TEXTURE
   if (v_color_options.x != 0.0) c *= texture(base_texture, v_texcoord);
#endif
#ifndef NO_ALPHA_CUTOFF
   if (v_color_options.y > 0.0 && c.a < v_color_options.y) discard;
#endif
   if (v_color_options.z != 0.0) c.a = 1.0;
   return c;
}
"""


def color_defaults() -> Dict[str, Any]:
    """The piece's uniforms at their defaults, for `set_uniforms`."""
    import numpy as np

    # base_color as (1, 4): a 1-D array would be read as a list of numbers.
    return {"base_color": np.array([BASE_COLOR], dtype=np.float32), "color_source": COLOR_SOURCE,
            "use_texture": USE_TEXTURE, "alpha_cutoff": ALPHA_CUTOFF, "opaque": OPAQUE, "base_texture": 0,
            "scalar_limits": np.array([SCALAR_LIMITS], dtype=np.float32), "scalar_map": 0}
