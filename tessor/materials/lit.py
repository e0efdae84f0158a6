"""The lit program: `lit_program()` returns a `tspy.ShaderProg` that lights a
surface with up to eight lights plus ambient light (Blinn-Phong), in world
space.

What it reads, by attribute location:

- 0: the position, as every program of the engine;
- 6: the buffer's "vectors", taken as normals, or 7: normals given with
  `Buffer.set_attribute(7, normals)` (a buffer of their own, the fastest to
  upload). A buffer with neither gives the zero vector, and the program then
  takes each face's normal from the screen-space derivatives of its position:
  every built-in shape lights correctly without normals;
- 3: the buffer's colour (`Buffer(vertices, color)`), used when the uniform
  `color_source` is 1;
- 2: per-vertex RGBA colours (`Buffer.set_attribute(2, rgba)`), used when
  `color_source` is 2;
- 1: texture coordinates (`Buffer.set_attribute(1, uv)`), used with a texture;
- 5: one scalar per vertex, used when `color_source` is 3 (`tessor.set_scalars`).

From the engine, for objects drawn with their scene's camera step: `mvp`,
`model`, `normal_matrix`, `camera_position`, `view` and `projection`.

Its own uniforms and the values `lit_program()` gives them (each program has
its own values; change them with `set_uniforms(program, name=value, ...)`, or
per object with `Object.set_uniform(name, value)`):

| uniform | type | default | meaning |
|---|---|---|---|
| `base_color` | vec4 | (1, 1, 1, 1) | multiplies every other source of colour; its alpha is the output's |
| `color_source` | int | 1 | 0: `base_color` alone; 1: times the buffer's colour; 2: times the RGBA at location 2; 3: times the scalars' colour in a colour map (`tessor.set_scalars`, which also sets `scalar_limits` and `scalar_map`) |
| `use_texture` | int | 0 | 1: times `texture(base_texture, uv)` |
| `base_texture` | sampler2D | unit 0 | the base-colour texture |
| `alpha_cutoff` | float | 0 | above 0: fragments with alpha under it are discarded |
| `opaque` | int | 0 | 1: alpha 1 whatever the colour sources say |
| `specular` | float | 0.25 | strength of the highlights |
| `shininess` | float | 32.0 | Blinn-Phong exponent: larger gives smaller highlights |
| `ambient` | vec3 | (0.25, 0.25, 0.25) | light from everywhere |
| lights | | key and fill following the camera | see `tessor.materials.lights` and `set_lights` |

The per-object values (all but the lights, `ambient` and the texture) are
read in the vertex stage and handed on as flat values, so objects that share
the program with values of their own cost no more to draw than with equal
values. Colours are written as they are computed (no colour-space
conversion), clamped to 0..1 by the picture.

The switches (`color_source`, `use_texture`, `alpha_cutoff`, `opaque`) and
the lights' count, kinds and places are folded (`tessor.fold_uniforms`): at
the program's first draw the engine relinks it with them as constants, so it
computes only what their values use, and relinks it with one live again once
it is given another value.
"""

import math
from typing import Sequence, Tuple

import numpy as np

import tspy
from tessor.materials.color_source import (COLOR_ATTRIBUTES, COLOR_FRAGMENT, COLOR_SWITCHES, COLOR_VERTEX,
                                           COLOR_VERTEX_MAIN, color_defaults)
from tessor.materials.lights import LIGHT_SWITCHES, LIGHTS_FRAGMENT, default_lights, light_uniforms
from tessor.materials.program import fold_switches, link, set_uniforms
from tessor.materials.shader_source import fragment_source, vertex_source
from tessor.materials.surface import (SURFACE_ATTRIBUTES, SURFACE_FRAGMENT, SURFACE_VERTEX, SURFACE_VERTEX_MAIN,
                                      surface_defaults)

AMBIENT = (0.25, 0.25, 0.25)
SPECULAR = 0.25
SHININESS = 32.0
KEY_LIGHT_COLOR = 0.8
FILL_LIGHT_COLOR = 0.3

LIT_VERTEX_SOURCE = vertex_source(SURFACE_ATTRIBUTES + COLOR_ATTRIBUTES, [SURFACE_VERTEX, COLOR_VERTEX, """
uniform float specular;
uniform float shininess;
flat out vec2 v_highlight;
"""], SURFACE_VERTEX_MAIN + COLOR_VERTEX_MAIN + """
   v_highlight = vec2(specular, shininess);
""")

LIT_FRAGMENT_SOURCE = fragment_source([SURFACE_FRAGMENT, COLOR_FRAGMENT, LIGHTS_FRAGMENT, """
flat in vec2 v_highlight;
"""], """
   vec4 base = surface_color();
   vec3 v = to_eye(v_world_pos);
   vec3 n = surface_normal(v);
   vec3 diffuse = ambient;
   vec3 highlight = vec3(0.0);
   // A do-while: see the lights' module.
   int i = 0;
   do {
      vec3 radiance;
      vec3 l = toward_light(i, v_world_pos, radiance);
      float lambert = max(dot(n, l), 0.0);
      diffuse += radiance * lambert;
      if (lambert > 0.0) highlight += radiance * pow(max(dot(n, normalize(l + v)), 0.0), v_highlight.y);
   } while (++i < light_count);
   color = vec4(base.rgb * diffuse + v_highlight.x * highlight, base.a);
""")


def lit_program(*, texture: bool = True, scalars: bool = True, alpha_cutoff: bool = True,
                point_lights: bool = True, face_normals: bool = True) -> tspy.ShaderProg:
    """A new lit `ShaderProg` (see the module's docstring), with its uniforms
    at their defaults. Needs an `Engine` made with a context current.

    A feature turned off is left out of the fragment stage for good (folding
    already leaves out what the switches' values leave unused, but not the
    face normals, which depend on the buffer): `texture=False` has no
    `base_texture` (`use_texture` does nothing), `scalars=False` no colour map (`tessor.set_scalars` refuses its
    objects), `alpha_cutoff=False` never discards (a shader that may discard
    loses llvmpipe's early depth test), `point_lights=False` takes
    `DirectionalLight`s only (`set_lights` refuses a `PointLight`),
    `face_normals=False` needs normals in the buffer (location 6 or 7)."""
    features = {"texture": texture, "scalars": scalars, "alpha_cutoff": alpha_cutoff, "point_lights": point_lights,
                "face_normals": face_normals}
    for name, value in features.items():
        if not isinstance(value, bool):
            raise TypeError(f"lit_program(): {name} must be True or False, got {value!r}")
    program = link(LIT_VERTEX_SOURCE, lit_fragment_source(**features))
    set_defaults(program)
    return program


def lit_fragment_source(**features: bool) -> str:
    """The lit fragment source without the features turned off (keywords of
    `lit_program`)."""
    left_out = ["NO_" + name.upper() for name, on in features.items() if not on]
    if not left_out:
        return LIT_FRAGMENT_SOURCE
    version, rest = LIT_FRAGMENT_SOURCE.split("\n", 1)
    return version + "\n" + "".join(f"#define {name}\n" for name in left_out) + rest


def set_defaults(program: tspy.ShaderProg) -> None:
    """Gives a program linked from the lit sources its default uniform values,
    and lets the engine fold its switches."""
    set_uniforms(program, **surface_defaults(), **color_defaults(),
                 **light_uniforms(default_lights(KEY_LIGHT_COLOR, FILL_LIGHT_COLOR)),
                 ambient=tspy.Vec3(*AMBIENT), specular=SPECULAR, shininess=SHININESS)
    fold_switches(program, COLOR_SWITCHES + LIGHT_SWITCHES)


def lit_color(base: Sequence[float], normal: Sequence[float], to_eye: Sequence[float],
              light_direction: Sequence[float], light_color: Sequence[float] = (1.0, 1.0, 1.0),
              ambient: Sequence[float] = AMBIENT, specular: float = SPECULAR,
              shininess: float = SHININESS) -> Tuple[float, float, float]:
    """The colour `lit_program()` gives a surface of colour `base` with one
    directional light, before clamping to 0..1: for checking pictures and for
    choosing values."""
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
