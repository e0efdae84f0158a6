"""Objects made from data: lines with a width in pixels (`lines`), points as
discs, squares or spheres (`points`) and text labels (`text`). Each returns a
`tspy.Object` to add to a scene like any other; all are re-exported by
`tessor` itself."""

from tessor.primitives.wide_lines import lines
from tessor.primitives.markers import points
from tessor.primitives.labels import text

__all__ = ["lines", "points", "text"]
