"""What lines, points and text share: the checks of their arguments (each
refused value named in the error, before anything is made) and their programs,
one per kind and share group of contexts, so that a thousand labels or lines
use one program and draw without switching.

Every primitive reads the engine's per-object values "mvp" and
"viewport_size" (the picture's size in pixels), which the scene's camera step
uploads; nothing runs in Python at draw time. The programs expand each point,
segment or glyph in a geometry shader, so the vertex buffer holds the real
positions at location 0: the engine's pick draws those as 1-pixel points and
lines.
"""

import math
from typing import Any, Dict, List, Optional, Sequence, Tuple

import numpy as np

import tspy

# Attribute locations: the engine's position and RGBA colour, then the
# primitives' own from 8 up.
POSITION_LOCATION = 0
RGBA_LOCATION = 2
EXTRA_LOCATION = 8
EXTRA2_LOCATION = 9

HEADER = f"""#version 420
#define POSITION_LOCATION {POSITION_LOCATION}
#define RGBA_LOCATION {RGBA_LOCATION}
#define EXTRA_LOCATION {EXTRA_LOCATION}
#define EXTRA2_LOCATION {EXTRA2_LOCATION}
"""

# Clip-space helpers every geometry stage uses.
CLIP_HELPERS = """
uniform mat4 mvp;
uniform vec2 viewport_size;
// A pixel offset on screen as a clip-space offset at the depth of `clip`.
vec4 pixel_offset(vec4 clip, vec2 pixels)
{
   return clip + vec4(pixels * 2.0 / viewport_size * clip.w, 0.0, 0.0);
}
// Window coordinates (pixels) of a clip-space point in front of the eye.
vec2 to_window(vec4 clip)
{
   return (clip.xy / clip.w * 0.5 + 0.5) * viewport_size;
}
"""

Color = Tuple[float, float, float, float]


def _numbers(function: str, name: str, value: Any) -> np.ndarray:
    if isinstance(value, (str, bytes)):
        raise TypeError(f"{function}: {name} must be numbers, not {type(value).__name__}")
    try:
        array = np.asarray(value, dtype=np.float64)
    except ValueError as error:
        if "inhomogeneous" in str(error):
            raise ValueError(f"{function}: {name} must be an array of rows of equal length") from None
        raise TypeError(f"{function}: {name} must be numbers, not {type(value).__name__}") from None
    except TypeError:
        raise TypeError(f"{function}: {name} must be numbers, not {type(value).__name__}") from None
    return array


def _shape(array: np.ndarray) -> str:
    return "(" + ", ".join(str(n) for n in array.shape) + ("," if array.ndim == 1 else "") + ")"


def vectors(function: str, name: str, value: Any) -> np.ndarray:
    """An (N, 3) float32 array of finite numbers (N may be 0)."""
    array = _numbers(function, name, value)
    if array.ndim != 2 or array.shape[1] != 3:
        raise ValueError(f"{function}: {name} must have shape (N, 3), got shape {_shape(array)}")
    if not np.isfinite(array).all():
        raise ValueError(f"{function}: {name} must be finite numbers")
    return np.ascontiguousarray(array, dtype=np.float32)


def position(function: str, name: str, value: Any) -> Tuple[float, float, float]:
    """One point: three finite numbers."""
    array = _numbers(function, name, value)
    if array.shape != (3,):
        raise ValueError(f"{function}: {name} must be three numbers (x, y, z), got shape {_shape(array)}")
    if not np.isfinite(array).all():
        raise ValueError(f"{function}: {name} must be finite numbers")
    return (float(array[0]), float(array[1]), float(array[2]))


def color(function: str, value: Any, name: str = "color") -> Color:
    """One colour, (r, g, b) or (r, g, b, a), as RGBA."""
    array = _numbers(function, name, value)
    if array.shape not in ((3,), (4,)):
        raise ValueError(f"{function}: {name} must be (r, g, b) or (r, g, b, a), got shape {_shape(array)}")
    rgba = np.append(array, 1.0)[:4] if array.shape == (3,) else array
    return (float(rgba[0]), float(rgba[1]), float(rgba[2]), float(rgba[3]))


def colors(function: str, value: Any, count: int) -> np.ndarray:
    """Per-point colours, (count, 3) or (count, 4), as (count, 4) float32."""
    array = _numbers(function, "colors", value)
    if array.ndim != 2 or array.shape[1] not in (3, 4) or array.shape[0] != count:
        raise ValueError(f"{function}: colors must have shape ({count}, 3) or ({count}, 4), got shape {_shape(array)}")
    rgba = np.ones((count, 4), dtype=np.float32)
    rgba[:, :array.shape[1]] = array
    return rgba


def sizes(function: str, name: str, value: Any, count: int) -> np.ndarray:
    """Per-point sizes, (count,), positive and finite, as float32."""
    array = _numbers(function, name, value)
    if array.shape != (count,):
        raise ValueError(f"{function}: {name} must have shape ({count},), got shape {_shape(array)}")
    if not (np.isfinite(array) & (array > 0)).all():
        raise ValueError(f"{function}: {name} must be positive finite numbers")
    return np.ascontiguousarray(array, dtype=np.float32)


def positive(function: str, name: str, value: Any) -> float:
    """A positive finite number (never a bool)."""
    if isinstance(value, bool) or not isinstance(value, (int, float, np.integer, np.floating)):
        raise TypeError(f"{function}: {name} must be a number, not {type(value).__name__}")
    if not (math.isfinite(value) and value > 0):
        raise ValueError(f"{function}: {name} must be a positive finite number, not {value!r}")
    return float(value)


def choice(function: str, name: str, value: Any, allowed: Sequence[str]) -> str:
    """One of `allowed`."""
    if not isinstance(value, str):
        raise TypeError(f"{function}: {name} must be a str, not {type(value).__name__}")
    if value not in allowed:
        named = ", ".join(repr(a) for a in allowed)
        raise ValueError(f"{function}: {name} must be one of {named}, not {value!r}")
    return value


def flag(function: str, name: str, value: Any) -> bool:
    if not isinstance(value, (bool, np.bool_)):
        raise TypeError(f"{function}: {name} must be True or False, not {type(value).__name__}")
    return bool(value)


# Programs by kind, newest first; each belongs to the share group current when
# it was made. A few groups' worth are kept (contexts come and go in tests and
# batch renders; a dead group's program is simply never chosen again).
_PROGRAMS: Dict[str, List[tspy.ShaderProg]] = {}
_KEPT = 8


def _belongs_elsewhere(error: RuntimeError) -> bool:
    return "another OpenGL context" in str(error)


def build_program(vertex: str, geometry: Optional[str], fragment: str) -> tspy.ShaderProg:
    Shader, Kind = tspy.Shader, tspy.Shader.ShaderType
    return tspy.ShaderProg(vertex_shader=Shader(vertex, Kind.VERTEX), fragment_shader=Shader(fragment, Kind.FRAGMENT),
                           geometry_shader=None if geometry is None else Shader(geometry, Kind.GEOMETRY))


def make_object(buffer: tspy.Buffer, kind: str, sources: Tuple[str, Optional[str], str],
                style: "tspy.Object.DrawingStyle", uniforms: Optional[Dict[str, Any]] = None) -> tspy.Object:
    """An object drawing `buffer` with the program of `kind` of the current
    share group (built from `sources`, vertex, geometry and fragment, the first
    time; no geometry stage for None), in `style`, with its own values of `uniforms`."""
    known = _PROGRAMS.setdefault(kind, [])
    obj = None
    for program in known:
        try:
            obj = tspy.Object(buffer, program)
        except RuntimeError as error:
            if not _belongs_elsewhere(error):
                raise
            continue
        if program is not known[0]:
            known.remove(program)
            known.insert(0, program)
        break
    if obj is None:
        program = build_program(*sources)
        obj = tspy.Object(buffer, program)
        known.insert(0, program)
        del known[_KEPT:]
    obj.set_drawing_style(style)
    for name, value in (uniforms or {}).items():
        obj.set_uniform(name, value)
    return obj


def vec4_value(value: Sequence[float]) -> np.ndarray:
    """A vec4 uniform's value: (1, 4), since a 1-D array reads as a list of numbers."""
    return np.array([value], dtype=np.float32)
