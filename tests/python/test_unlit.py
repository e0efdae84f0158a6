"""tessor.unlit_program(): an object shows exactly its colour: base colour
times the vertex colours times the texture, alpha the product of the three
alphas, fragments under `alpha_cutoff` discarded, and no shading at all."""

import numpy as np
import pytest
import tspy

import tessor
from color_scenes import BACKGROUND, draw, quad
from render_helpers import V, rgb8

MIDDLE = (32, 32)
BUFFER_COLOR = (0.6, 0.4, 0.2)
RGBA = (0.1, 0.9, 0.5, 0.5)
TEXEL = (204, 102, 51, 128)


def colored_quad(program, rgba=None, texel=None):
    obj = quad(program, BUFFER_COLOR)
    if rgba is not None:
        obj.buffer().set_attribute(2, np.array([rgba] * 4, np.float32))
    if texel is not None:
        obj.set_texture("base_texture", tessor.Texture(np.full((2, 2, 4), texel, np.uint8)))
    return obj


@pytest.mark.parametrize("source, base_color, rgba, texel, expected, tolerance", [
    (0, (0.2, 0.6, 1.0, 1.0), None, None, (51, 153, 255, 255), 0),
    (1, (0.5, 1.0, 1.0, 1.0), None, None, rgb8((0.3, 0.4, 0.2, 1.0)), 1),
    (2, (1.0, 1.0, 1.0, 0.5), RGBA, None, rgb8((0.1, 0.9, 0.5, 0.25)), 1),
    (0, (0.5, 1.0, 1.0, 1.0), None, TEXEL, (102, 102, 51, 128), 1),
    (2, (1.0, 1.0, 2.0, 0.5), RGBA, TEXEL, rgb8((0.08, 0.36, 0.2, 0.5 * 0.5 * 128 / 255)), 1),
], ids=["base colour", "buffer colour", "vertex rgba", "texture", "all three"])
def test_an_object_shows_exactly_its_colour(gl, source, base_color, rgba, texel, expected, tolerance):
    program = tessor.unlit_program()
    tessor.set_uniforms(program, color_source=source, use_texture=int(texel is not None),
                        base_color=np.array([base_color], np.float32))
    pixels, _ = draw(gl, colored_quad(program, rgba, texel))
    assert np.abs(pixels[MIDDLE] - expected).max() <= tolerance, (pixels[MIDDLE], expected)


@pytest.mark.parametrize("cutoff, shown", [(0.0, True), (0.2, True), (0.3, False)])
def test_alpha_under_the_cutoff_is_discarded(gl, cutoff, shown):
    program = tessor.unlit_program()
    tessor.set_uniforms(program, color_source=0, alpha_cutoff=cutoff,
                        base_color=np.array([(1.0, 0.0, 0.0, 0.25)], np.float32))
    pixels, _ = draw(gl, quad(program))
    assert tuple(pixels[MIDDLE][:3]) == ((255, 0, 0) if shown else rgb8(BACKGROUND))


def test_a_sphere_has_one_colour_all_over(gl):
    """Nothing shades it: no lights, no normals, no highlight."""
    program = tessor.unlit_program()
    sphere = tspy.BuiltinObjects.sphere(V(0, 0, 3), 1.0, V(*BUFFER_COLOR), 4, program)
    pixels, _ = draw(gl, sphere)
    covered = pixels[(pixels[:, :, :3] != rgb8(BACKGROUND)).any(axis=2)]
    assert len(covered) > 200
    assert {tuple(p) for p in covered} == {rgb8((*BUFFER_COLOR, 1.0))}
