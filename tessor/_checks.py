"""The checks of the whole-number arguments (sizes, sample counts, counts)
that the offscreen renderer, the window, the Qt widget, the notebook view,
batch renders and the command line share, so that each refuses the same
values with the same words; and the one wording of a missing optional
dependency."""

import importlib
from typing import Any, Optional, Tuple

import numpy as np


def whole_number(name: str, value: Any, minimum: int, *, rule: Optional[str] = None, prefix: str = "",
                 shown: Optional[str] = None) -> int:
    """`value` as an int: an int or a numpy integer (never a bool) of at least
    `minimum`. TypeError and ValueError name the argument (after `prefix`);
    `rule` words the bound (default "at least MINIMUM"), `shown` the value
    (default its own text)."""
    if isinstance(value, bool) or not isinstance(value, (int, np.integer)):
        raise TypeError(f"{prefix}{name} must be an int, not {type(value).__name__}")
    if value < minimum:
        raise ValueError(f"{prefix}{name} must be {rule or f'at least {minimum}'}, "
                         f"not {value if shown is None else shown}")
    return int(value)


def positive(name: str, value: Any) -> int:
    """A picture's width or height."""
    return whole_number(name, value, 1, rule="positive")


def samples(value: Any, *, rule: str = "0 or more", shown: Optional[str] = None) -> int:
    """Samples per pixel: 0 for no multisampling."""
    return whole_number("samples", value, 0, rule=rule, shown=shown)


def size_pair(value: Any, name: str = "size") -> Tuple[int, int]:
    """A (width, height) pair of positive ints."""
    try:
        width, height = value
    except (TypeError, ValueError):
        raise TypeError(f"{name} must be (width, height), not {value!r}") from None
    return (whole_number("width", width, 1, prefix=f"{name}: "),
            whole_number("height", height, 1, prefix=f"{name}: "))


def missing_extra(needed_by: str, package: str, extra: str) -> ImportError:
    """The ImportError of `needed_by` (what the user called) when the optional
    dependency `package` (its name on the package index) is not installed:
    it names the package and tessor's extra that brings it."""
    return ImportError(f"{needed_by} needs {package}, an optional dependency of tessor: "
                       f"pip install {package} (or pip install 'tessor[{extra}]')")


def optional_module(module: str, needed_by: str, package: str, extra: str) -> Any:
    """The module `module`, imported when first needed (see `missing_extra`)."""
    try:
        return importlib.import_module(module)
    except ImportError as error:
        raise missing_extra(needed_by, package, extra) from error
