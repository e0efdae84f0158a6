"""GLSL sources of tessor's programs, built from pieces.

One table, `ATTRIBUTES`, says which vertex attribute lives at which location
and under which name the shaders read it; `attribute_header` writes the
`#version` line and the `layout ( location = N ) in ...` lines from it, so no
source spells a location itself. A program's source is that header, then the
declarations of the pieces it uses (the colour sources, the lights, ...), then
its `main`:

    vertex_source(["position", "normal"], [COLOR_VERTEX, ...], main_body)

A location is part of the engine's contract with its users (a buffer fills
location 0, 3 and 6 by itself, `Buffer.set_attribute(location, values)` the
others), so the numbers below are the ones the guide's table lists.
"""

from typing import Dict, Iterable, NamedTuple

GLSL_VERSION = "#version 420"


class Attribute(NamedTuple):
    location: int
    glsl_type: str
    name: str  # the name the shaders read it by


ATTRIBUTES: Dict[str, Attribute] = {
    "position": Attribute(0, "vec3", "pos"),
    "texcoord": Attribute(1, "vec2", "uv"),
    "rgba": Attribute(2, "vec4", "rgba"),  # per-vertex RGBA, `Buffer.set_attribute(2, ...)`
    "color": Attribute(3, "vec3", "col"),  # the buffer's own colour
    "tangent": Attribute(4, "vec4", "tangent"),  # xyz and the bitangent's sign, for normal maps
    "scalar": Attribute(5, "float", "scalar"),  # one value per vertex, for colour maps
    "vectors": Attribute(6, "vec3", "vec"),  # the buffer's own vectors, taken as normals
    "normal": Attribute(7, "vec3", "normal"),  # normals in a buffer of their own
}

POSITION_LOCATION = ATTRIBUTES["position"].location
TEXCOORD_LOCATION = ATTRIBUTES["texcoord"].location
RGBA_LOCATION = ATTRIBUTES["rgba"].location
COLOR_LOCATION = ATTRIBUTES["color"].location
TANGENT_LOCATION = ATTRIBUTES["tangent"].location
SCALAR_LOCATION = ATTRIBUTES["scalar"].location
NORMAL_LOCATION = ATTRIBUTES["vectors"].location
NORMAL_ARRAY_LOCATION = ATTRIBUTES["normal"].location


def attribute_header(names: Iterable[str]) -> str:
    """`#version` and one `layout ( location = N ) in TYPE NAME;` line per
    attribute named (keys of `ATTRIBUTES`), in location order."""
    chosen = sorted((ATTRIBUTES[name] for name in set(names)), key=lambda a: a.location)
    lines = [GLSL_VERSION]
    lines += [f"layout ( location = {a.location} ) in {a.glsl_type} {a.name};" for a in chosen]
    return "\n".join(lines) + "\n"


def vertex_source(attributes: Iterable[str], declarations: Iterable[str], main: str) -> str:
    """A vertex shader: the attribute header, the pieces' declarations, then `main`'s body."""
    return attribute_header(attributes) + _rest(declarations, main)


def fragment_source(declarations: Iterable[str], main: str) -> str:
    """A fragment shader writing location 0: the pieces' declarations, then `main`'s body."""
    return GLSL_VERSION + "\n" + _rest(declarations, main + "", output="layout ( location = 0 ) out vec4 color;\n")


def _rest(declarations: Iterable[str], main: str, output: str = "") -> str:
    body = "".join(piece.strip("\n") + "\n" for piece in declarations if piece)
    return body + output + "void main()\n{\n" + main.strip("\n") + "\n}\n"
