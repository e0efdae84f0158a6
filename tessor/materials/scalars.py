"""The scalar colour source: one value per vertex (attribute location 5),
interpolated as a value across each triangle and looked up in a colour map
per pixel, so that a triangle whose corners are the map's two ends shows the
whole map between them, not a blend of the two end colours.

`set_scalars(object, values, colormap, limits)` gives an object of a program
with this source (the lit, unlit and physically based programs) its values,
the map as a lookup texture (`colormaps.lookup_texture`) and its own
`color_source` and `scalar_limits`.

The GLSL: the vertex stage turns the value into its place between the
limits, `v_scalar` (0 at the low limit, 1 at the high one; linear in the
value, so interpolating it is interpolating the value); the fragment stage
clamps it to 0..1 and reads the map there, texel centres at both ends. A NaN
value gives transparent (0, 0, 0, 0), as `colormap` does.
"""

from typing import Any, Optional, Sequence

import numpy as np

import tspy

from tessor.materials.colormaps import normalized, lookup_texture

# The value of `color_source` that takes the colour from the scalars.
SCALAR_SOURCE = 3
SCALAR_LOCATION = 5
# Uniforms a program must have for set_scalars: how it knows the program has the source.
SCALAR_UNIFORMS = ("color_source", "scalar_limits", "scalar_map")

SCALAR_VERTEX = """
uniform vec2 scalar_limits;
out float v_scalar;
"""

SCALAR_VERTEX_MAIN = """
   v_scalar = color_source == 3 ? (scalar - scalar_limits.x) / (scalar_limits.y - scalar_limits.x) : 0.0;
"""

SCALAR_FRAGMENT = """
in float v_scalar;
uniform sampler2D scalar_map;
vec4 scalar_color()
{
   if (isnan(v_scalar)) return vec4(0.0);
   float texels = float(textureSize(scalar_map, 0).x);
   return texture(scalar_map, vec2((0.5 + clamp(v_scalar, 0.0, 1.0) * (texels - 1.0)) / texels, 0.5));
}
"""

SCALAR_DEFAULTS = {"scalar_limits": np.array([[0.0, 1.0]], dtype=np.float32), "scalar_map": 0}


def set_scalars(object: tspy.Object, values: Any, colormap: Any = "viridis",
                limits: Optional[Sequence[float]] = None) -> None:
    """Colours `object` by one scalar per vertex: `values` (N,) for its
    buffer's N vertices, `colormap` any map `tessor.colormap` takes, `limits`
    (low, high) the values at the map's two ends (by default the smallest and
    largest finite values). Values between vertices are interpolated before
    the map is read, per pixel; beyond the limits they take the nearer end's
    colour; NaN is transparent. The map's colour takes the place of the
    vertex colours: it is multiplied by `base_color` and the texture.

    The object's program must have the scalar colour source:
    `tessor.lit_program()`, `tessor.unlit_program()` or `tessor.pbr_program()`.
    The values, map and limits are the object's own (its `color_source`,
    `scalar_limits` and `scalar_map`), not its program's."""
    caller = "set_scalars()"
    if not isinstance(object, tspy.Object):
        raise TypeError(f"{caller} needs a tspy.Object, not {type(object).__name__}")
    program = object.shader_prog()
    if any(program.uniform_variable(name) is None for name in SCALAR_UNIFORMS):
        raise ValueError(f"{caller}: the object's program has no scalar colour source; give the object "
                         "tessor.lit_program(), tessor.unlit_program() or tessor.pbr_program()")
    array, (low, high) = normalized(values, limits, caller)
    buffer = object.buffer()
    if len(array) != buffer.vertices_number():
        raise ValueError(f"{caller}: got {len(array)} values for a buffer of {buffer.vertices_number()} vertices")
    if high <= low:  # all values equal: they take the low end, as in colormap()
        high = low + max(1.0, abs(low))
    # Infinities take the ends' values: interpolated, they would spread over whole triangles.
    column = np.nan_to_num(array, nan=np.nan, posinf=high, neginf=low).astype(np.float32).reshape(-1, 1)
    texture = lookup_texture(colormap, caller)
    buffer.set_attribute(SCALAR_LOCATION, column)
    object.set_texture("scalar_map", texture)
    object.set_uniform("scalar_limits", np.array([[low, high]], dtype=np.float32))
    object.set_uniform("color_source", SCALAR_SOURCE)
