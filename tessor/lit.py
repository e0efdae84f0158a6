"""The lit material, where users have always imported it from: `lit_program()`,
`set_lights`, `set_uniforms` and the attribute locations. The program, its
uniforms and its lights are described in `tessor.materials.lit` and
`tessor.materials.lights`."""

from tessor.materials.lights import LIGHTS, DirectionalLight, PointLight, set_lights
from tessor.materials.lit import (AMBIENT, LIT_FRAGMENT_SOURCE, LIT_VERTEX_SOURCE, SHININESS, SPECULAR, lit_color,
                                  lit_program, set_defaults)
from tessor.materials.program import set_uniforms
from tessor.materials.shader_source import (COLOR_LOCATION, NORMAL_ARRAY_LOCATION, NORMAL_LOCATION, POSITION_LOCATION,
                                            RGBA_LOCATION, SCALAR_LOCATION, TANGENT_LOCATION, TEXCOORD_LOCATION)

__all__ = ["AMBIENT", "COLOR_LOCATION", "DirectionalLight", "LIGHTS", "LIT_FRAGMENT_SOURCE", "LIT_VERTEX_SOURCE",
           "NORMAL_ARRAY_LOCATION", "NORMAL_LOCATION", "POSITION_LOCATION", "PointLight", "RGBA_LOCATION",
           "SCALAR_LOCATION", "SHININESS", "SPECULAR", "TANGENT_LOCATION", "TEXCOORD_LOCATION", "lit_color",
           "lit_program", "set_defaults", "set_lights", "set_uniforms"]
