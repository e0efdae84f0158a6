"""Linking a program from sources and setting its uniforms from Python."""

from typing import Any, Dict, Iterable, Tuple

import tspy


def set_uniforms(program: tspy.ShaderProg, **values: Any) -> None:
    """Sets uniforms of `program` by name outside a draw: binds it (uniforms are
    set on the program in use), sets each value with `UniformVariable.set`, and
    unbinds it. A name the program does not use is skipped."""
    program.bind()
    try:
        for name, value in values.items():
            variable = program.uniform_variable(name)
            if variable is not None:  # a uniform the compiler found unused has no location
                variable.set(value)
    finally:
        program.unbind()


def fold_switches(program: tspy.ShaderProg, names: Iterable[str]) -> None:
    """Lets the engine fold those of `names` the program has (see
    `tessor.fold_uniforms`): the uniforms that switch a feature on or off, so
    that a program links without what its values leave unused."""
    from tessor._native import fold_uniforms

    fold_uniforms(program, [name for name in names if program.uniform_variable(name) is not None
                            or program.uniform_variable(name + "[0]") is not None])


class ShaderCache:
    """Compiles each pair of sources once and links a new program from them on
    every `link`: objects loaded together share compiled shaders but each
    gets a program (and so uniform values) of its own."""

    def __init__(self) -> None:
        self._shaders: Dict[Tuple[str, str], Tuple[tspy.Shader, tspy.Shader]] = {}

    def link(self, vertex: str, fragment: str) -> tspy.ShaderProg:
        shaders = self._shaders.get((vertex, fragment))
        if shaders is None:
            Shader, Kind = tspy.Shader, tspy.Shader.ShaderType
            shaders = (Shader(vertex, Kind.VERTEX), Shader(fragment, Kind.FRAGMENT))
            self._shaders[(vertex, fragment)] = shaders
        return tspy.ShaderProg(vertex_shader=shaders[0], fragment_shader=shaders[1])


def link(vertex: str, fragment: str) -> tspy.ShaderProg:
    """A new program linked from a vertex and a fragment source."""
    return ShaderCache().link(vertex, fragment)
