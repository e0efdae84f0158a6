"""A lit material: `lit_program()` returns a `tspy.ShaderProg` that lights a
surface with directional lights plus ambient light (Blinn-Phong).

What it reads, by attribute location:

- 0: the position, as every program of the engine;
- 3: the buffer's colour (`Buffer(vertices, color)`), used when the uniform
  `color_source` is 1;
- 6: the buffer's "vectors", taken as normals, or 7: normals given with
  `Buffer.set_attribute(7, normals)` (a buffer of their own, the fastest to
  upload). A buffer with neither gives the zero vector, and the program then
  takes each face's normal from the screen-space derivatives of its position:
  every built-in shape lights correctly without normals;
- 2: per-vertex RGBA colours (`Buffer.set_attribute(2, rgba)`), used when
  `color_source` is 2;
- 1: texture coordinates (`Buffer.set_attribute(1, uv)`), used with a texture.

Its uniforms and the values `lit_program()` gives them (each program has its
own values; change them with `set_uniforms(program, name=value, ...)` or, in
a uniforms callback, `program.uniform_variable(name).set(value)`):

| uniform | type | default | meaning |
|---|---|---|---|
| `mvp` | mat4 | set by the scene | the camera's matrix times the model matrix |
| `model` | mat4 | identity | the object's model matrix, to light in world space |
| `light_direction[0..3]` | vec4 | (0.4, 0.8, -0.45), then zero | towards each light (xyz), world space |
| `light_color[0..3]` | vec4 | (1, 1, 1), then black | each light's colour (rgb); black lights add nothing |
| `ambient` | vec3 | (0.25, 0.25, 0.25) | light from everywhere |
| `specular` | float | 0.25 | strength of the highlights |
| `shininess` | float | 32.0 | Blinn-Phong exponent: larger gives smaller highlights |
| `base_color` | vec4 | (1, 1, 1, 1) | multiplies every other source of colour |
| `color_source` | int | 1 | 0: `base_color` alone; 1: times the buffer's colour; 2: times the RGBA at location 2 |
| `use_texture` | int | 0 | 1: times `texture(base_texture, uv)` |
| `base_texture` | sampler2D | unit 0 | the base-colour texture |

The light directions point from the surface towards the light and need not be
unit length; `set_lights(program, [(direction, colour), ...])` sets them. The eye position is recovered from `mvp` itself, so the program
needs nothing from the camera beyond what the scene gives every object.
"""

import math
from typing import Any, Sequence, Tuple

import numpy as np

import tspy

LIGHTS = 4
LIGHT_DIRECTION = (0.4, 0.8, -0.45)
LIGHT_COLOR = (1.0, 1.0, 1.0)
AMBIENT = (0.25, 0.25, 0.25)
SPECULAR = 0.25
SHININESS = 32.0
BASE_COLOR = (1.0, 1.0, 1.0, 1.0)
COLOR_SOURCE = 1

POSITION_LOCATION = 0
TEXCOORD_LOCATION = 1
RGBA_LOCATION = 2
COLOR_LOCATION = 3
NORMAL_LOCATION = 6
NORMAL_ARRAY_LOCATION = 7

LIT_VERTEX_SOURCE = f"""#version 420
layout ( location = {POSITION_LOCATION} ) in vec3 pos;
layout ( location = {TEXCOORD_LOCATION} ) in vec2 uv;
layout ( location = {RGBA_LOCATION} ) in vec4 rgba;
layout ( location = {COLOR_LOCATION} ) in vec3 col;
layout ( location = {NORMAL_LOCATION} ) in vec3 vec;
layout ( location = {NORMAL_ARRAY_LOCATION} ) in vec3 normal;
uniform mat4 mvp;
uniform mat4 model;
uniform int color_source;
out vec3 world_pos;
out vec3 world_normal;
out vec3 to_eye;
out vec4 vertex_color;
out vec2 texcoord;
void main()
{{
   // An unset mat4 uniform is all zeros: read it as the identity.
   mat4 m = model[3][3] == 0.0 ? mat4(1.0) : model;
   vec4 world = m * vec4(pos, 1.0);
   world_pos = world.xyz;
   // A buffer has its normals at one of the two locations; the other reads zero.
   world_normal = mat3(transpose(inverse(m))) * (vec + normal);
   // The eye in object space is where clip space has x = y = w = 0 (a point for
   // a perspective lens, a direction with w = 0 for an orthographic one).
   vec4 eye = m * (inverse(mvp) * vec4(0.0, 0.0, -1.0, 0.0));
   to_eye = abs(eye.w) > 1e-20 ? eye.xyz / eye.w - world.xyz : eye.xyz;
   vertex_color = color_source == 1 ? vec4(col, 1.0) : (color_source == 2 ? rgba : vec4(1.0));
   texcoord = uv;
   gl_Position = mvp * vec4(pos, 1.0);
}}"""

LIT_FRAGMENT_SOURCE = f"""#version 420
in vec3 world_pos;
in vec3 world_normal;
in vec3 to_eye;
in vec4 vertex_color;
in vec2 texcoord;
uniform vec4 light_direction[{LIGHTS}];
uniform vec4 light_color[{LIGHTS}];
uniform vec3 ambient;
uniform float specular;
uniform float shininess;
uniform vec4 base_color;
uniform int use_texture;
uniform sampler2D base_texture;
layout ( location = 0 ) out vec4 color;
void main()
{{
   vec3 v = normalize(to_eye);
   vec3 n;
   if (dot(world_normal, world_normal) > 1e-12) {{
      n = normalize(world_normal);
      // Lit from the side that is seen, for open meshes and two-sided faces.
      if (dot(n, v) < 0.0) n = -n;
   }} else {{
      // No normals: the face's own, from how the position changes across the
      // screen; the cross product of the two screen directions faces the viewer.
      n = normalize(cross(dFdx(world_pos), dFdy(world_pos)));
   }}
   vec4 base = base_color * vertex_color;
   if (use_texture != 0) base *= texture(base_texture, texcoord);
   vec3 diffuse = ambient;
   vec3 highlight = vec3(0.0);
   for (int i = 0; i < {LIGHTS}; ++i) {{
      vec3 toward = light_direction[i].xyz;
      if (dot(toward, toward) == 0.0) continue;
      vec3 l = normalize(toward);
      float lambert = max(dot(n, l), 0.0);
      diffuse += light_color[i].rgb * lambert;
      if (lambert > 0.0)
         highlight += light_color[i].rgb * specular * pow(max(dot(n, normalize(l + v)), 0.0), shininess);
   }}
   color = vec4(base.rgb * diffuse + highlight, base.a);
}}"""


def _set(program: tspy.ShaderProg, name: str, value: Any) -> None:
    variable = program.uniform_variable(name)
    if variable is not None:  # a uniform the compiler found unused has no location
        variable.set(value)


def set_uniforms(program: tspy.ShaderProg, **values: Any) -> None:
    """Sets uniforms of `program` by name outside a draw: binds it (uniforms are
    set on the program in use), sets each value with `UniformVariable.set`, and
    unbinds it. A name the program does not use is skipped."""
    program.bind()
    try:
        for name, value in values.items():
            _set(program, name, value)
    finally:
        program.unbind()


def lit_program() -> tspy.ShaderProg:
    """A new lit `ShaderProg` (see the module's docstring), with its uniforms
    at their defaults. Needs an `Engine` made with a context current."""
    Shader, Kind = tspy.Shader, tspy.Shader.ShaderType
    program = tspy.ShaderProg(vertex_shader=Shader(LIT_VERTEX_SOURCE, Kind.VERTEX),
                              fragment_shader=Shader(LIT_FRAGMENT_SOURCE, Kind.FRAGMENT))
    set_defaults(program)
    return program


def set_defaults(program: tspy.ShaderProg) -> None:
    """Gives a program linked from the lit sources its default uniform values."""
    set_lights(program, [(LIGHT_DIRECTION, LIGHT_COLOR)])
    # base_color as (1, 4): a 1-D array would be read as a list of numbers.
    set_uniforms(program, model=np.eye(4, dtype=np.float32), ambient=tspy.Vec3(*AMBIENT), specular=SPECULAR,
                 shininess=SHININESS, base_color=np.array([BASE_COLOR], dtype=np.float32),
                 color_source=COLOR_SOURCE, use_texture=0, base_texture=0)


def set_lights(program: tspy.ShaderProg, lights: Sequence[Tuple[Sequence[float], Sequence[float]]]) -> None:
    """Sets the lights of a lit program: up to four (direction towards the
    light, colour) pairs, in world space; the others are switched off."""
    lights = list(lights)
    if len(lights) > LIGHTS:
        raise ValueError(f"set_lights(): the lit program has {LIGHTS} lights, got {len(lights)}")
    directions = np.zeros((LIGHTS, 4), dtype=np.float32)
    colors = np.zeros((LIGHTS, 4), dtype=np.float32)
    for i, (direction, color) in enumerate(lights):
        directions[i, :3] = direction
        colors[i, :3] = color
    # vec4 arrays: the uniform setters take arrays of vec2 and vec4, not of vec3.
    set_uniforms(program, **{"light_direction[0]": directions, "light_color[0]": colors})


def lit_color(base: Sequence[float], normal: Sequence[float], to_eye: Sequence[float],
              light_direction: Sequence[float] = LIGHT_DIRECTION, light_color: Sequence[float] = LIGHT_COLOR,
              ambient: Sequence[float] = AMBIENT, specular: float = SPECULAR,
              shininess: float = SHININESS) -> Tuple[float, float, float]:
    """The colour `lit_program()` gives a surface of colour `base` with one light,
    before clamping to 0..1: for checking pictures and for choosing values."""
    n = np.asarray(normal, dtype=np.float64)
    n = n / np.linalg.norm(n)
    v = np.asarray(to_eye, dtype=np.float64)
    v = v / np.linalg.norm(v)
    if float(np.dot(n, v)) < 0.0:
        n = -n
    l = np.asarray(light_direction, dtype=np.float64)
    l = l / np.linalg.norm(l)
    lambert = max(float(np.dot(n, l)), 0.0)
    diffuse = np.asarray(ambient, dtype=np.float64) + np.asarray(light_color, dtype=np.float64) * lambert
    highlight = np.zeros(3)
    if lambert > 0.0:
        h = (l + v) / np.linalg.norm(l + v)
        highlight = np.asarray(light_color) * specular * math.pow(max(float(np.dot(n, h)), 0.0), shininess)
    out = np.asarray(base, dtype=np.float64)[:3] * diffuse + highlight
    return (float(out[0]), float(out[1]), float(out[2]))
