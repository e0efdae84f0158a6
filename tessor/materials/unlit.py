"""The unlit program: `unlit_program()` returns a `tspy.ShaderProg` that shows
an object exactly in its colour, from the colour sources alone (base colour,
vertex colours, texture, scalars through a colour map; see
`tessor.materials.color_source`), with no lights and no shading. Colours are
written as they are computed, like the lit program's.

It reads the position (location 0) and what the colour sources read
(locations 1, 2, 3 and 5), and from the engine only `mvp`.
"""

import tspy
from tessor.materials.color_source import (COLOR_ATTRIBUTES, COLOR_FRAGMENT, COLOR_VERTEX, COLOR_VERTEX_MAIN,
                                           color_defaults)
from tessor.materials.program import link, set_uniforms
from tessor.materials.shader_source import fragment_source, vertex_source

UNLIT_VERTEX_SOURCE = vertex_source(("position",) + COLOR_ATTRIBUTES, ["uniform mat4 mvp;", COLOR_VERTEX],
                                    COLOR_VERTEX_MAIN + "   gl_Position = mvp * vec4(pos, 1.0);\n")

UNLIT_FRAGMENT_SOURCE = fragment_source([COLOR_FRAGMENT], "   color = surface_color();")


def unlit_program() -> tspy.ShaderProg:
    """A new unlit `ShaderProg` with its uniforms at their defaults: an object
    shows `base_color` times its vertex colours (`color_source` 1: the
    buffer's colour, the default; 2: RGBA at location 2; 3: scalars, see
    `tessor.set_scalars`) times `texture(base_texture, uv)` where
    `use_texture` is 1, with alpha the product of the three alphas; where
    `alpha_cutoff` is above 0, fragments of less alpha are discarded. Needs an
    `Engine` made with a context current."""
    program = link(UNLIT_VERTEX_SOURCE, UNLIT_FRAGMENT_SOURCE)
    set_uniforms(program, **color_defaults())
    return program
