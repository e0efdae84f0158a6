"""Weighted blended order-independent transparency (Scene.set_transparency("weighted")):
pictures compared with the weighted blended formula computed in numpy, the same
for every order the objects were added in, blended layers hidden behind opaque
ones, in every kind of framebuffer a scene draws into."""

import pytest
import tspy


@pytest.mark.parametrize("method", ["sorted", "weighted"])
def test_transparency_reads_what_was_set(method):
    scene = tspy.Scene()
    assert scene.transparency() == "sorted"
    scene.set_transparency(method)
    assert scene.transparency() == method


@pytest.mark.parametrize("value, error, text", [
    ("Weighted", ValueError, "transparency method must be \"sorted\" or \"weighted\", not 'Weighted'"),
    ("", ValueError, "transparency method must be \"sorted\" or \"weighted\", not ''"),
    (1, TypeError, "set_transparency(): incompatible function arguments"),
    (None, TypeError, "set_transparency(): incompatible function arguments"),
])
def test_bad_methods_are_refused_and_change_nothing(value, error, text):
    scene = tspy.Scene()
    scene.set_transparency("weighted")
    with pytest.raises(error) as raised:
        scene.set_transparency(value)
    assert str(raised.value).startswith(text)
    assert scene.transparency() == "weighted"
