"""The unlit program: an object shows exactly its colour, from the colour
sources alone (base colour, vertex colours, texture, scalars through a
colour map), with no lights and no shading."""

import numpy as np

import tspy

from tessor.lit import set_uniforms
from tessor.materials.scalars import SCALAR_DEFAULTS, SCALAR_FRAGMENT, SCALAR_VERTEX, SCALAR_VERTEX_MAIN

UNLIT_VERTEX_SOURCE = """#version 420
layout ( location = 0 ) in vec3 pos;
layout ( location = 1 ) in vec2 uv;
layout ( location = 2 ) in vec4 rgba;
layout ( location = 3 ) in vec3 col;
layout ( location = 5 ) in float scalar;
uniform mat4 mvp;
uniform vec4 base_color;
uniform int color_source;
uniform int use_texture;
uniform float alpha_cutoff;
out vec4 v_color;
out vec2 v_texcoord;
flat out vec4 v_color_options;
""" + SCALAR_VERTEX + """
void main()
{
   vec4 source_color = color_source == 1 ? vec4(col, 1.0) : (color_source == 2 ? rgba : vec4(1.0));
   v_color = base_color * source_color;
   v_texcoord = uv;
   v_color_options = vec4(float(use_texture), alpha_cutoff, 0.0, float(color_source == 3));
""" + SCALAR_VERTEX_MAIN + """
   gl_Position = mvp * vec4(pos, 1.0);
}"""

UNLIT_FRAGMENT_SOURCE = """#version 420
in vec4 v_color;
in vec2 v_texcoord;
flat in vec4 v_color_options;
uniform sampler2D base_texture;
""" + SCALAR_FRAGMENT + """
layout ( location = 0 ) out vec4 color;
void main()
{
   vec4 c = v_color;
   if (v_color_options.w != 0.0) c *= scalar_color();
   if (v_color_options.x != 0.0) c *= texture(base_texture, v_texcoord);
   if (v_color_options.y > 0.0 && c.a < v_color_options.y) discard;
   color = c;
}"""


def unlit_program() -> tspy.ShaderProg:
    """A new unlit `ShaderProg` with its uniforms at their defaults: an object
    shows `base_color` times its vertex colours (`color_source` 1: the
    buffer's colour, the default; 2: RGBA at location 2; 3: scalars, see
    `tessor.set_scalars`) times `texture(base_texture, uv)` where
    `use_texture` is 1, with alpha the product of the three alphas; where
    `alpha_cutoff` is above 0, fragments of less alpha are discarded. Needs an
    `Engine` made with a context current."""
    Shader, Kind = tspy.Shader, tspy.Shader.ShaderType
    program = tspy.ShaderProg(vertex_shader=Shader(UNLIT_VERTEX_SOURCE, Kind.VERTEX),
                              fragment_shader=Shader(UNLIT_FRAGMENT_SOURCE, Kind.FRAGMENT))
    set_uniforms(program, base_color=np.array([(1.0, 1.0, 1.0, 1.0)], dtype=np.float32), color_source=1,
                 use_texture=0, alpha_cutoff=0.0, base_texture=0, **SCALAR_DEFAULTS)
    return program
