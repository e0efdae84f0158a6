"""The physically based program: `pbr_program()` returns a `tspy.ShaderProg`
with glTF's metallic-roughness model, lit by the same lights as the lit
program (`set_lights`).

Shading: the GGX (Trowbridge-Reitz) distribution, Smith's height-correlated
visibility for GGX and Schlick's Fresnel, with F0 = 0.04 for dielectrics and
the base colour for metals; a Lambert diffuse term for the dielectric part.
A light's colour is the light arriving on a surface facing it, scaled so that
a white light straight on a white rough dielectric gives it (about) white:
the usual factor π of real-time engines is folded into the lights. Ambient
light lights the diffuse colour and F0, times occlusion.

Colour spaces: `base_color`, `emissive`, vertex colours and light colours
are linear; the base-colour and emissive textures are sRGB (load them with
`tessor.Texture(image, srgb=True)`: the sampler returns them linear); the
other textures are linear data. The result is tone mapped with the Khronos
PBR Neutral operator (colours up to about 0.76 pass unchanged, brighter ones
are compressed smoothly towards white instead of clipping) and written
encoded as sRGB, the colour space of the picture.

Uniforms besides those of the colour sources and the engine's (the
per-object ones are read in the vertex stage, as in the lit program):

| uniform | type | default | meaning |
|---|---|---|---|
| `base_color` | vec4 | (1, 1, 1, 1) | linear base colour and alpha (with `color_source`, `use_texture`, `base_texture`, `alpha_cutoff`, `opaque` as in the lit program) |
| `metallic` | float | 0 | 0 dielectric, 1 metal |
| `roughness` | float | 0.5 | 0 mirror-like, 1 fully rough (clamped to 0.03 at least) |
| `emissive` | vec3 | (0, 0, 0) | light the surface gives by itself |
| `metallic_roughness_texture` | sampler2D | | roughness in G, metallic in B, times the factors, when `use_metallic_roughness_texture` is 1 |
| `normal_texture` | sampler2D | | tangent-space normals, when `use_normal_texture` is 1 |
| `occlusion_texture` | sampler2D | | ambient occlusion in R, when `use_occlusion_texture` is 1 |
| `emissive_texture` | sampler2D | | sRGB, times `emissive`, when `use_emissive_texture` is 1 |
| `ambient` | vec3 | (0.1, 0.1, 0.1) | light from everywhere |

Normal maps need a tangent frame: tangents at location 4 (xyz and the
bitangent's sign in w, glTF's TANGENT) are used where a buffer has them;
without them (location 4 then reads (0, 0, 0, 1)) the frame is derived per
pixel from the screen-space derivatives of the world position and the
texture coordinates.

As in the lit program, the switches (the colour source, the `use_*` flags,
`alpha_cutoff`, `opaque`) and the lights' count, kinds and places are folded
at the first draw (`tessor.fold_uniforms`).
"""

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

METALLIC = 0.0
ROUGHNESS = 0.5
EMISSIVE = (0.0, 0.0, 0.0)
AMBIENT = (0.1, 0.1, 0.1)
KEY_LIGHT_COLOR = 1.0
FILL_LIGHT_COLOR = 0.3

# Which textures a material reads, as the bits of one flat value.
TEXTURES = ("metallic_roughness_texture", "normal_texture", "occlusion_texture", "emissive_texture")

PBR_VERTEX_SOURCE = vertex_source(SURFACE_ATTRIBUTES + COLOR_ATTRIBUTES + ("tangent",), [
    SURFACE_VERTEX, COLOR_VERTEX, """
uniform float metallic;
uniform float roughness;
uniform vec3 emissive;
""" + "".join(f"uniform int use_{name};\n" for name in TEXTURES) + """
out vec4 v_world_tangent;
flat out vec3 v_metal_rough_textures;
flat out vec3 v_emissive;
"""], SURFACE_VERTEX_MAIN + COLOR_VERTEX_MAIN + """
   v_world_tangent = vec4(mat3(model) * tangent.xyz, tangent.w);
   float textures = """ + " + ".join(f"{1 << i}.0 * float(use_{name} != 0)" for i, name in enumerate(TEXTURES)) + """;
   v_metal_rough_textures = vec3(metallic, roughness, textures);
   v_emissive = emissive;
""")

PBR_FRAGMENT_SOURCE = fragment_source([SURFACE_FRAGMENT, COLOR_FRAGMENT, LIGHTS_FRAGMENT, """
in vec4 v_world_tangent;
flat in vec3 v_metal_rough_textures;
flat in vec3 v_emissive;
""" + "".join(f"uniform sampler2D {name};\n" for name in TEXTURES) + """
const float PI = 3.14159265358979;
// x⁵ for Schlick's Fresnel, multiplied out: llvmpipe's pow(0, 5) is NaN, and
// 1 - a dot product of unit vectors may come out just under 0.
float pow5(float x)
{
   x = clamp(x, 0.0, 1.0);
   float x2 = x * x;
   return x2 * x2 * x;
}
bool uses(int bit)
{
   return (int(v_metal_rough_textures.z) & bit) != 0;
}
vec3 mapped_normal(vec3 n)
{
   vec3 t = v_world_tangent.xyz;
   vec3 b;
   if (dot(t, t) > 1e-20) {
      t = normalize(t - n * dot(n, t));
      b = cross(n, t) * v_world_tangent.w;
   } else {
      // The cotangent frame from how position and texture coordinates change
      // across the screen.
      vec3 dp1 = dFdx(v_world_pos), dp2 = dFdy(v_world_pos);
      vec2 duv1 = dFdx(v_texcoord), duv2 = dFdy(v_texcoord);
      vec3 dp2perp = cross(dp2, n), dp1perp = cross(n, dp1);
      t = dp2perp * duv1.x + dp1perp * duv2.x;
      b = dp2perp * duv1.y + dp1perp * duv2.y;
      float scale = inversesqrt(max(max(dot(t, t), dot(b, b)), 1e-30));
      t *= scale;
      b *= scale;
   }
   vec3 m = texture(normal_texture, v_texcoord).xyz * 2.0 - 1.0;
   return normalize(mat3(t, b, n) * m);
}
// Khronos PBR Neutral tone mapping.
vec3 neutral(vec3 c)
{
   const float start = 0.8 - 0.04;
   const float desaturation = 0.15;
   float x = min(c.r, min(c.g, c.b));
   c -= x < 0.08 ? x - 6.25 * x * x : 0.04;
   float peak = max(c.r, max(c.g, c.b));
   if (peak < start) return c;
   const float d = 1.0 - start;
   float top = 1.0 - d * d / (peak + d - start);
   c *= top / peak;
   float g = 1.0 - 1.0 / (desaturation * (peak - top) + 1.0);
   return mix(c, vec3(top), g);
}
vec3 srgb(vec3 c)
{
   c = clamp(c, 0.0, 1.0);
   // mix with a bvec3 picks, so the pow of 0 (NaN in llvmpipe) is never used.
   return mix(1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, c * 12.92, lessThan(c, vec3(0.0031308)));
}
"""], """
   vec4 base = surface_color();
   vec3 v = to_eye(v_world_pos);
   vec3 n = surface_normal(v);
   float metal = v_metal_rough_textures.x;
   float rough = v_metal_rough_textures.y;
   if (uses(1)) {
      vec4 mr = texture(metallic_roughness_texture, v_texcoord);
      rough *= mr.g;
      metal *= mr.b;
   }
   if (uses(2)) n = mapped_normal(n);
   float occlusion = uses(4) ? texture(occlusion_texture, v_texcoord).r : 1.0;
   vec3 glow = v_emissive;
   if (uses(8)) glow *= texture(emissive_texture, v_texcoord).rgb;

   rough = clamp(rough, 0.03, 1.0);
   float a2 = rough * rough * rough * rough;
   vec3 f0 = mix(vec3(0.04), base.rgb, metal);
   vec3 diffuse_color = base.rgb * (1.0 - metal);
   float nv = max(dot(n, v), 1e-4);
   float fresnel_v = pow5(1.0 - nv);
   vec3 ambient_f = f0 + (max(vec3(1.0 - rough), f0) - f0) * fresnel_v;
   vec3 result = ambient * (diffuse_color + ambient_f) * occlusion + glow;
   // A do-while: see the lights' module.
   int i = 0;
   do {
      vec3 radiance;
      vec3 l = toward_light(i, v_world_pos, radiance);
      float nl = max(dot(n, l), 1e-6);
      vec3 h = normalize(l + v);
      float nh = max(dot(n, h), 0.0);
      float vh = max(dot(v, h), 0.0);
      vec3 f = f0 + (1.0 - f0) * pow5(1.0 - vh);
      float q = nh * nh * (a2 - 1.0) + 1.0;
      float distribution = a2 / (PI * q * q);
      float visibility = 0.5 / (nl * sqrt(nv * nv * (1.0 - a2) + a2) + nv * sqrt(nl * nl * (1.0 - a2) + a2));
      vec3 specular = f * (distribution * visibility);
      vec3 diffuse = (1.0 - f) * diffuse_color / PI;
      result += (diffuse + specular) * radiance * (nl * PI) * step(1e-5, dot(n, l));
   } while (++i < light_count);
   color = vec4(srgb(neutral(result)), base.a);
""")


def pbr_program() -> tspy.ShaderProg:
    """A new physically based `ShaderProg` (see the module's docstring), with
    its uniforms at their defaults and the default lights. Needs an `Engine`
    made with a context current."""
    program = link(PBR_VERTEX_SOURCE, PBR_FRAGMENT_SOURCE)
    set_pbr_defaults(program)
    return program


def set_pbr_defaults(program: tspy.ShaderProg) -> None:
    """Gives a program linked from the physically based sources its defaults."""
    # Each sampler on a unit of its own until an object binds a texture to it.
    samplers = {name: i + 1 for i, name in enumerate(TEXTURES)}
    set_uniforms(program, **surface_defaults(), **color_defaults(), **samplers,
                 **{f"use_{name}": 0 for name in TEXTURES},
                 **light_uniforms(default_lights(KEY_LIGHT_COLOR, FILL_LIGHT_COLOR)),
                 ambient=tspy.Vec3(*AMBIENT), metallic=METALLIC, roughness=ROUGHNESS, emissive=tspy.Vec3(*EMISSIVE))
    fold_switches(program, COLOR_SWITCHES + LIGHT_SWITCHES + tuple(f"use_{name}" for name in TEXTURES))


def displayed(linear: Sequence[float]) -> Tuple[float, float, float]:
    """What the program writes for a linear colour it computed: tone mapped
    (Khronos PBR Neutral) and encoded as sRGB, 0..1. For checking pictures
    and for choosing values (an unlit surface shows `displayed(emissive)`)."""
    c = np.asarray(linear, dtype=np.float64)[:3].copy()
    start, desaturation = 0.8 - 0.04, 0.15
    x = c.min()
    c -= x - 6.25 * x * x if x < 0.08 else 0.04
    peak = c.max()
    if peak >= start:
        d = 1.0 - start
        top = 1.0 - d * d / (peak + d - start)
        c *= top / peak
        g = 1.0 - 1.0 / (desaturation * (peak - top) + 1.0)
        c = c * (1.0 - g) + top * g
    c = np.clip(c, 0.0, 1.0)
    out = np.where(c < 0.0031308, c * 12.92, 1.055 * np.power(c, 1.0 / 2.4) - 0.055)
    return (float(out[0]), float(out[1]), float(out[2]))
