"""Compiled parts of the tessor package, on the engine that tspy uses."""

from typing import Sequence

import numpy as np
import numpy.typing as npt
import tspy

class Texture:
    """A 2D texture in the current OpenGL context, uploaded once from an (H, W)
    or (H, W, C) uint8 or float32 array; the first row is the top of the image."""

    def __init__(self, image: npt.NDArray[np.uint8] | npt.NDArray[np.float32], *, filter: str = "linear",
                 wrap: str = "repeat", mipmaps: bool = True, srgb: bool = False) -> None: ...
    @property
    def width(self) -> int: ...
    @property
    def height(self) -> int: ...
    @property
    def channels(self) -> int: ...
    def replace(self, image: npt.NDArray[np.uint8] | npt.NDArray[np.float32]) -> None: ...

def fold_uniforms(program: tspy.ShaderProg, names: Sequence[str]) -> None:
    """Let the engine link `program` with these uniforms as constants of the
    values they hold at its next draw, and link it again with a uniform live
    once another value is uploaded to it."""

def folded_uniforms(program: tspy.ShaderProg) -> list[str]:
    """The uniforms `program` has as constants as it is linked now."""
