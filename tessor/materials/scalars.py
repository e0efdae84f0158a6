"""The scalar colour source: one value per vertex (attribute location 5),
interpolated as a value across each triangle and looked up in a colour map
per pixel, so that a triangle whose corners are the map's two ends shows the
whole map between them, not a blend of the two end colours.

`set_scalars(object, values, colormap, limits)` gives an object of a program
with this source (the lit, unlit and physically based programs) its values,
the map as a lookup texture (`colormaps.lookup_texture`) and its own
`color_source` and `scalar_limits`. The GLSL is a case of the colour sources
(`tessor.materials.color_source`).
"""

from typing import Any, Optional, Sequence

import numpy as np

import tspy

from tessor.materials.color_source import SCALAR_SOURCE
from tessor.materials.colormaps import lookup_texture, normalized
from tessor.materials.shader_source import SCALAR_LOCATION

# Uniforms a program must have for set_scalars: how it knows the program has the source.
SCALAR_UNIFORMS = ("color_source", "scalar_limits", "scalar_map")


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
                         "tessor.lit_program(), tessor.unlit_program() or tessor.pbr_program() "
                         "(not made with scalars=False)")
    array, (low, high) = normalized(values, limits, caller)
    buffer = object.buffer()
    if len(array) != buffer.vertices_number():
        raise ValueError(f"{caller}: got {len(array)} values for a buffer of {buffer.vertices_number()} vertices")
    if high <= low:  # all values equal: they take the low end, as in colormap()
        high = low + max(1.0, abs(low))
    # Infinities take the ends' values: interpolated, they would spread over whole triangles.
    column = np.nan_to_num(array, nan=np.nan, posinf=high, neginf=low).astype(np.float32).reshape(-1, 1)
    # The physically based program works in linear colour and writes sRGB: a
    # map's colours are display colours, so it reads them as sRGB, as its base texture.
    texture = lookup_texture(colormap, caller, srgb=program.uniform_variable("metallic") is not None)
    buffer.set_attribute(SCALAR_LOCATION, column)
    object.set_texture("scalar_map", texture)
    object.set_uniform("scalar_limits", np.array([[low, high]], dtype=np.float32))
    object.set_uniform("color_source", SCALAR_SOURCE)
