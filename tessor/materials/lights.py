"""Lights of the lit and physically based programs.

`set_lights(program, lights)` gives a program up to `LIGHTS` (8) lights:
`DirectionalLight`s, `PointLight`s, or (direction, colour) pairs, which are
directional lights in world space. Lights are the program's state, shared by
every object drawn with it.

A light with `follow_camera=True` is given in camera space (x right, y up, +z
towards the viewer) and moves with whichever camera draws: the shader takes
it to world space with the transpose of the rotation in the engine's `view`
matrix, so `DirectionalLight((0, 0, 1), follow_camera=True)` is a headlight.

A point light's colour is what it gives a surface facing it at distance 1; at
distance d it gives colour / d² (the inverse-square law), and with a `range`
r that is also multiplied by the window (1 − (d / r)⁴)², clamped to 0..1,
which takes it smoothly to nothing at r (the law of glTF's punctual lights).

Uniforms (fragment stage; every object of a program shares them):

| uniform | type | meaning |
|---|---|---|
| `light_count` | int | how many of the arrays' entries are lights |
| `light_position[0..7]` | vec4 | homogeneous: (direction towards the light, 0) or (position, 1) |
| `light_color[0..7]` | vec4 | the colour (rgb); a: 1 / range⁴ (0: no range) |
| `light_follows_camera` | int | bit i set: light i is in camera space |
| `ambient` | vec3 | light from everywhere |

Two arrays and a bit mask rather than an array per property: llvmpipe reads
an array entry chosen by the loop's counter lane by lane, so each array read
in the loop costs.
"""

import numbers
from dataclasses import dataclass
from typing import Any, Dict, Iterable, List, Optional, Sequence, Tuple, Union

import numpy as np

import tspy

LIGHTS = 8

Vector = Tuple[float, float, float]


def _vector(value: Any, what: str, owner: str) -> Vector:
    try:
        array = np.asarray(value, dtype=np.float64)
    except (TypeError, ValueError):
        raise TypeError(f"{owner}: {what} must be three numbers, got {value!r}") from None
    if array.shape != (3,):
        raise TypeError(f"{owner}: {what} must be three numbers, got {value!r}")
    if not np.all(np.isfinite(array)):
        raise ValueError(f"{owner}: {what} must be finite, got {value!r}")
    return (float(array[0]), float(array[1]), float(array[2]))


@dataclass(frozen=True)
class DirectionalLight:
    """A light from far away: `direction` points from the surface towards the
    light (any length but zero); `color` its colour (components may exceed
    1); with `follow_camera` the direction is in camera space."""

    direction: Vector
    color: Vector = (1.0, 1.0, 1.0)
    follow_camera: bool = False

    def __init__(self, direction: Sequence[float], color: Sequence[float] = (1.0, 1.0, 1.0), *,
                 follow_camera: bool = False) -> None:
        direction = _vector(direction, "direction", "DirectionalLight()")
        if direction == (0.0, 0.0, 0.0):
            raise ValueError("DirectionalLight(): direction must not be zero")
        object.__setattr__(self, "direction", direction)
        object.__setattr__(self, "color", _vector(color, "color", "DirectionalLight()"))
        object.__setattr__(self, "follow_camera", bool(follow_camera))


@dataclass(frozen=True)
class PointLight:
    """A light at `position` that fades with the square of the distance
    (`color` is what it gives at distance 1); `range`, when given, ends it
    smoothly at that distance; with `follow_camera` the position is in camera
    space."""

    position: Vector
    color: Vector = (1.0, 1.0, 1.0)
    range: Optional[float] = None
    follow_camera: bool = False

    def __init__(self, position: Sequence[float], color: Sequence[float] = (1.0, 1.0, 1.0), *,
                 range: Optional[float] = None, follow_camera: bool = False) -> None:  # noqa: A002 (the documented name)
        object.__setattr__(self, "position", _vector(position, "position", "PointLight()"))
        object.__setattr__(self, "color", _vector(color, "color", "PointLight()"))
        if range is not None:
            if isinstance(range, bool) or not isinstance(range, numbers.Real):
                raise TypeError(f"PointLight(): range must be a number or None, got {type(range).__name__}")
            if not (range > 0.0 and np.isfinite(range)):
                raise ValueError(f"PointLight(): range must be above 0, got {range!r}")
            range = float(range)
        object.__setattr__(self, "range", range)
        object.__setattr__(self, "follow_camera", bool(follow_camera))


Light = Union[DirectionalLight, PointLight, Tuple[Sequence[float], Sequence[float]]]


def _as_light(light: Any) -> Union[DirectionalLight, PointLight]:
    if isinstance(light, (DirectionalLight, PointLight)):
        return light
    if isinstance(light, (tuple, list)) and len(light) == 2:
        direction, color = light
        return DirectionalLight(direction, color)
    raise TypeError("set_lights(): each light must be a DirectionalLight, a PointLight or a "
                    f"(direction, colour) pair, got {type(light).__name__}")


def light_uniforms(lights: Iterable[Light]) -> Dict[str, Any]:
    """The light uniforms (see the module's table) for `lights`, for `set_uniforms`."""
    given = [_as_light(light) for light in lights]
    if len(given) > LIGHTS:
        raise ValueError(f"set_lights(): at most {LIGHTS} lights, got {len(given)}")
    positions = np.zeros((LIGHTS, 4), dtype=np.float32)
    colors = np.zeros((LIGHTS, 4), dtype=np.float32)
    follows = 0
    for i, light in enumerate(given):
        if isinstance(light, DirectionalLight):
            positions[i, :3] = np.divide(light.direction, np.linalg.norm(light.direction))
        else:
            positions[i] = (*light.position, 1.0)
            colors[i, 3] = 0.0 if light.range is None else light.range ** -4.0
        colors[i, :3] = light.color
        follows |= (1 << i) if light.follow_camera else 0
    # vec4 arrays: the uniform setters take arrays of vec2 and vec4, not of vec3.
    # A program made without point lights reads the directions as `light_direction`.
    return {"light_count": len(given), "light_position[0]": positions, "light_direction[0]": positions,
            "light_color[0]": colors, "light_follows_camera": follows}


def set_lights(program: tspy.ShaderProg, lights: Iterable[Light]) -> None:
    """Gives a lit or physically based program its lights (up to 8; see the
    module's docstring); the program's other lights go off. A bad light is a
    TypeError or ValueError and the program keeps the lights it had."""
    from tessor.materials.program import set_uniforms

    if not isinstance(program, tspy.ShaderProg):
        raise TypeError(f"set_lights(): program must be a tspy.ShaderProg, got {type(program).__name__}")
    lights = [_as_light(light) for light in lights]
    values = light_uniforms(lights)
    if program.uniform_variable("light_position[0]") is None and any(isinstance(light, PointLight) for light in lights):
        raise ValueError("set_lights(): this program was made with point_lights=False and takes DirectionalLights only")
    set_uniforms(program, **values)


# The default lights follow the camera, so that a model is lit from the side it
# is seen from: a key light from above and to the left of the eye, a weaker
# fill from the right and a little below.
KEY_LIGHT = (-0.5, 0.6, 0.62)
FILL_LIGHT = (0.6, -0.15, 0.8)


def default_lights(key: float, fill: float) -> List[DirectionalLight]:
    return [DirectionalLight(KEY_LIGHT, (key, key, key), follow_camera=True),
            DirectionalLight(FILL_LIGHT, (fill, fill, fill), follow_camera=True)]


# The uniforms the engine folds (tessor.fold_uniforms): how many lights, which
# follow the camera, and where each is, whose fourth component tells a point
# from a direction. Folded, a program computes only what its lights need.
LIGHT_SWITCHES = ("light_count", "light_follows_camera", "light_position")

# The fragment stage's side: `toward_light(i, p, radiance)` gives the unit
# direction from the world point p towards light i and what arrives there.
#
# Programs loop over the lights as `int i = 0; do { ... } while (++i <
# light_count);`. llvmpipe runs a loop's body once more with every lane
# masked off before it sees that all have left (a for loop costs n + 1
# passes, a do-while n); the do-while's one pass with no lights reads light
# 0, which set_lights leaves black then, so it adds nothing.
LIGHTS_FRAGMENT = f"""
uniform int light_count;
uniform int light_follows_camera;
uniform vec4 light_color[{LIGHTS}];
uniform vec3 ambient;
uniform mat4 view;
#ifdef NO_POINT_LIGHTS
uniform vec4 light_direction[{LIGHTS}];
vec3 toward_light(int i, vec3 p, out vec3 radiance)
{{
   vec3 toward = light_direction[i].xyz;
   toward = mix(toward, toward * mat3(view), float((light_follows_camera >> i) & 1));
   radiance = light_color[i].rgb;
   return toward;
}}
#else
uniform vec4 light_position[{LIGHTS}];
vec3 toward_light(int i, vec3 p, out vec3 radiance)
{{
   vec4 light = light_position[i];
   vec4 color = light_color[i];
   // Camera space to world: take away view's translation, then turn by the
   // transpose of its rotation (v * M is transpose(M) * v).
   if (((light_follows_camera >> i) & 1) != 0) light.xyz = (light.xyz - light.w * view[3].xyz) * mat3(view);
   vec3 toward = light.xyz - light.w * p;
   float d2 = max(dot(toward, toward), 1e-12);
   // d2 * 1/range⁴ first: 0 without a range however far the light is.
   float window = clamp(1.0 - d2 * color.a * d2, 0.0, 1.0);
   // w is 0 for a direction (no fading), 1 for a point.
   radiance = color.rgb * (light.w == 0.0 ? 1.0 : window * window / d2);
   return toward * inversesqrt(d2);
}}
#endif
"""
