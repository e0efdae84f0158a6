"""Colour maps for scalar data, from the `cmap` package (an optional
dependency: the `colors` extra).

`colormap(values, name, limits)` turns values into RGBA rows on the CPU;
`lookup_texture` samples a map into the N x 1 texture through which the
programs' scalar colour source looks values up per pixel.

A map is named as `cmap` names it ("viridis", "matplotlib:magma", "gray_r",
...), or given as a `cmap.Colormap`, or as a matplotlib colormap (any object
that maps an array of values in 0..1 to RGBA rows and has an `N`, the number
of colours it holds; matplotlib itself is never imported).
"""

from typing import Any, Callable, Optional, Sequence, Tuple

import numpy as np

from tessor._checks import optional_module

# Colours in a lookup texture: as many as matplotlib's and cmap's own tables.
LOOKUP_SIZE = 256
NAN_COLOR = (0.0, 0.0, 0.0, 0.0)


def _cmap() -> Any:
    return optional_module("cmap", "tessor.colormap", "cmap", "colors")


def resolve(name: Any, caller: str = "colormap()") -> Callable[[np.ndarray], np.ndarray]:
    """The map `name` stands for (a name cmap knows, a `cmap.Colormap`, or a
    matplotlib colormap object), as a function from an (N,) array of values in
    0..1 to (N, 4) RGBA rows."""
    cmap = _cmap()
    if isinstance(name, str):
        try:
            name = cmap.Colormap(name)
        except (KeyError, ValueError):
            raise ValueError(f"{caller}: unknown colour map {name!r}; "
                             "any name of cmap's catalogue works (cmap.Colormap.catalog())") from None
    if isinstance(name, cmap.Colormap):
        colors: Callable[[np.ndarray], np.ndarray] = name
        return colors
    if callable(name) and isinstance(getattr(name, "N", None), int):
        # A matplotlib colormap, called as itself: a listed map keeps its own colours.
        return lambda t: _rgba_rows(name(t), len(t), caller)
    raise TypeError(f"{caller}: the colour map must be a name, a cmap.Colormap or a matplotlib colormap, "
                    f"not {type(name).__name__}")


def _rgba_rows(rows: Any, count: int, caller: str) -> np.ndarray:
    table = np.asarray(rows, dtype=np.float64)
    if table.shape != (count, 4):
        raise ValueError(f"{caller}: the colour map object gave an array of shape {table.shape} for "
                         f"{count} values, not ({count}, 4) RGBA rows")
    return table


def _values(values: Any, caller: str) -> np.ndarray:
    array = np.asarray(values)
    if array.dtype.kind not in "biuf":
        raise TypeError(f"{caller}: values must be numbers, got an array of {array.dtype}")
    if array.ndim != 1:
        raise ValueError(f"{caller}: values must have shape (N,), got shape {array.shape}")
    return array.astype(np.float64, copy=False)


def _limits(values: np.ndarray, limits: Optional[Sequence[float]], caller: str) -> Tuple[float, float]:
    if limits is None:
        finite = values[np.isfinite(values)]
        if finite.size == 0:
            return 0.0, 1.0
        return float(finite.min()), float(finite.max())
    try:
        low, high = (float(limit) for limit in limits)
    except (TypeError, ValueError):
        raise TypeError(f"{caller}: limits must be a pair of numbers (low, high), got {limits!r}") from None
    if not (np.isfinite(low) and np.isfinite(high)) or low >= high:
        raise ValueError(f"{caller}: limits must be finite with low < high, got ({low}, {high})")
    return low, high


def normalized(values: Any, limits: Optional[Sequence[float]] = None,
               caller: str = "colormap()") -> Tuple[np.ndarray, Tuple[float, float]]:
    """The values checked as an (N,) array of numbers, and their limits: the
    ones given (checked) or the finite values' min and max."""
    array = _values(values, caller)
    return array, _limits(array, limits, caller)


def colormap(values: Any, name: Any = "viridis", limits: Optional[Sequence[float]] = None) -> np.ndarray:
    """The colours of `values` in the map `name`, as an (N, 4) float32 RGBA
    array: `limits` (low, high) go to the map's two ends (by default the
    values' smallest and largest finite ones), values outside them take the
    nearer end's colour, and NaN gives transparent (0, 0, 0, 0).

    `name` is any map cmap knows by name, a `cmap.Colormap`, or a matplotlib
    colormap object. With all values equal and no limits, every value takes
    the low end's colour."""
    array, (low, high) = normalized(values, limits)
    colors = resolve(name)
    span = high - low
    with np.errstate(invalid="ignore"):
        t = np.clip((array - low) / span if span > 0 else np.where(array > high, 1.0, 0.0), 0.0, 1.0)
    nan = np.isnan(array)
    rgba = np.asarray(colors(np.where(nan, 0.0, t)), dtype=np.float32).reshape(len(array), 4)
    rgba[nan] = NAN_COLOR
    return rgba


def lookup_table(name: Any, caller: str = "colormap()") -> np.ndarray:
    """The map sampled at LOOKUP_SIZE evenly spaced values from its low end to
    its high end, as a (1, LOOKUP_SIZE, 4) float32 image."""
    colors = resolve(name, caller)
    return np.asarray(colors(np.linspace(0.0, 1.0, LOOKUP_SIZE)), dtype=np.float32).reshape(1, LOOKUP_SIZE, 4)


def lookup_texture(name: Any, caller: str = "colormap()", srgb: bool = False) -> Any:
    """An N x 1 `tessor.Texture` of the map (clamped, linear, no mipmaps) in
    the current context: texel i holds the colour of i / (N - 1). With `srgb`
    the map's colours are stored as sRGB (8 bits each), read back linear, for
    programs that work in linear colour."""
    from tessor._native import Texture

    table = lookup_table(name, caller)
    if srgb:
        table = np.round(table * 255.0).astype(np.uint8)
    return Texture(table, filter="linear", wrap="clamp", mipmaps=False, srgb=srgb)
