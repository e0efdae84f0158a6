"""tessor.colormap: values to RGBA through cmap's maps; the ends match cmap's
own, values beyond the limits clamp, NaN is transparent, and bad names,
shapes and limits are refused by name."""

import cmap
import numpy as np
import pytest

import tessor


@pytest.mark.parametrize("name", ["viridis", "magma", "gray_r", "matplotlib:coolwarm"])
def test_the_ends_are_cmaps_ends_and_values_beyond_them_clamp(name):
    rgba = tessor.colormap([-5.0, 0.0, 10.0, 20.0], name, limits=(0.0, 10.0))
    assert rgba.dtype == np.float32 and rgba.shape == (4, 4)
    low, high = cmap.Colormap(name)(np.array([0.0, 1.0])).astype(np.float32)
    np.testing.assert_array_equal(rgba, [low, low, high, high])
    assert not np.array_equal(low, high)


def test_limits_default_to_the_smallest_and_largest_finite_values():
    values = np.array([3.0, 7.0, 5.0, np.inf, -np.inf])
    expected = cmap.Colormap("viridis")(np.array([0.0, 1.0, 0.5, 1.0, 0.0]))
    np.testing.assert_array_equal(tessor.colormap(values), expected.astype(np.float32))


def test_nan_is_transparent_whatever_the_maps_bad_colour():
    red_bad = cmap.Colormap("viridis", bad="red")
    rgba = tessor.colormap([0.0, np.nan, 1.0], red_bad)
    np.testing.assert_array_equal(rgba[1], (0, 0, 0, 0))
    assert rgba[0, 3] == rgba[2, 3] == 1.0


def test_equal_values_take_the_low_end():
    np.testing.assert_array_equal(tessor.colormap([2, 2]), tessor.colormap([0.0, 1.0])[[0, 0]])


class ListedMap:
    """What tessor reads of a matplotlib ListedColormap: N colours, called with
    values in 0..1 (matplotlib itself need not be installed)."""

    def __init__(self, colors):
        self.colors = np.asarray(colors, dtype=np.float64)
        self.N = len(self.colors)
        self.name = "listed"

    def __call__(self, x):
        return self.colors[np.clip((np.asarray(x) * self.N).astype(int), 0, self.N - 1)]


def test_a_matplotlib_style_map_keeps_its_own_colours():
    colors = [(1, 0, 0, 1), (0, 1, 0, 1), (0, 0, 1, 1)]
    np.testing.assert_array_equal(tessor.colormap([0, 1, 2], ListedMap(colors)), np.array(colors, np.float32))


@pytest.mark.parametrize("args, error, message", [
    (([1, 2], "no-such-map"), ValueError,
     "colormap(): unknown colour map 'no-such-map'; any name of cmap's catalogue works (cmap.Colormap.catalog())"),
    (([1, 2], 3), TypeError,
     "colormap(): the colour map must be a name, a cmap.Colormap or a matplotlib colormap, not int"),
    (([[1, 2]],), ValueError, "colormap(): values must have shape (N,), got shape (1, 2)"),
    ((["a", "b"],), TypeError, "colormap(): values must be numbers, got an array of <U1"),
    (([1, 2], "viridis", (1, 1)), ValueError, "colormap(): limits must be finite with low < high, got (1.0, 1.0)"),
    (([1, 2], "viridis", (0, np.nan)), ValueError,
     "colormap(): limits must be finite with low < high, got (0.0, nan)"),
    (([1, 2], "viridis", 3), TypeError, "colormap(): limits must be a pair of numbers (low, high), got 3"),
    (([1, 2], "viridis", (0, 1, 2)), TypeError,
     "colormap(): limits must be a pair of numbers (low, high), got (0, 1, 2)"),
])
def test_bad_arguments_are_refused_by_name(args, error, message):
    with pytest.raises(error) as refused:
        tessor.colormap(*args)
    assert str(refused.value) == message
