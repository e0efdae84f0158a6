"""tessor.set_scalars: one value per vertex, interpolated across each triangle
as a value and looked up in the map per pixel, so that the middle of a quad
whose ends are the map's ends shows the map's middle colour; limits clamp;
the map's colour times the base colour; bad arguments refused by name, with
nothing changed."""

import numpy as np
import pytest
import tspy

import tessor
from color_scenes import BACKGROUND, along_quad, draw, quad
from render_helpers import V, rgb8

ROW = 32
# Vertices 0 and 3 at one end of the quad, 1 and 2 at the other.
ENDS = np.array([0.0, 1.0, 1.0, 0.0])


def ambient_lit_program():
    """The lit program under white ambient light alone: it shows the colour it shades."""
    program = tessor.lit_program()
    tessor.set_lights(program, [])
    tessor.set_uniforms(program, ambient=V(1, 1, 1))
    return program


PROGRAMS = {"unlit": tessor.unlit_program, "lit": ambient_lit_program}


def row_and_expected(gl, program, values, colormap="viridis", limits=None, map_limits=(0.0, 1.0)):
    """The quad's middle row, and the map's colours at each column's place
    along the quad (ENDS interpolated), away from the quad's edges."""
    obj = quad(program)
    tessor.set_scalars(obj, values, colormap, limits)
    pixels, camera = draw(gl, obj)
    along = along_quad(camera)
    inside = (along > 0.02) & (along < 0.98)
    expected = np.round(tessor.colormap(along[inside], colormap, map_limits) * 255).astype(int)
    return pixels[ROW, inside], expected, along[inside]


@pytest.mark.parametrize("make_program", PROGRAMS.values(), ids=PROGRAMS.keys())
def test_the_map_is_read_per_pixel_not_blended_between_vertices(gl, make_program):
    row, expected, along = row_and_expected(gl, make_program(), ENDS * 10.0 - 3.0)
    assert np.abs(row[:, :3] - expected[:, :3]).max() <= 3
    middle = row[np.argmin(np.abs(along - 0.5)), :3]
    ends = np.round(tessor.colormap([0.0, 1.0]) * 255)[:, :3]
    assert np.abs(middle - ends.mean(axis=0)).max() > 60  # viridis' middle is far from its ends' average


@pytest.mark.parametrize("limits", [(0.25, 0.75), (-1.0, 2.0)])
def test_limits_place_the_maps_ends_and_clamp_beyond_them(gl, limits):
    row, expected, along = row_and_expected(gl, tessor.unlit_program(), ENDS, "magma", limits, limits)
    assert np.abs(row[:, :3] - expected[:, :3]).max() <= 3
    assert len(set(map(tuple, expected[:, :3]))) > 10


def test_the_maps_colour_is_multiplied_by_the_base_colour(gl):
    program = tessor.unlit_program()
    tessor.set_uniforms(program, base_color=np.array([(1.0, 0.5, 0.0, 1.0)], np.float32))
    row, expected, _ = row_and_expected(gl, program, ENDS, "gray")
    assert np.abs(row[:, :3] - expected[:, :3] * (1.0, 0.5, 0.0)).max() <= 3


def test_the_physically_based_program_reads_the_map_as_its_srgb_base_texture(gl):
    """Lit and tone mapped as a base colour: the quad looks as the same map
    given as its base texture, across it from one end to the other."""
    by_scalars = quad(tessor.pbr_program())
    tessor.set_scalars(by_scalars, ENDS, "viridis")
    by_texture = quad(tessor.pbr_program())
    table = np.round(tessor.colormap(np.linspace(0, 1, 256)) * 255).astype(np.uint8)
    by_texture.set_texture("base_texture", tessor.Texture(table[None], srgb=True, wrap="clamp", mipmaps=False))
    by_texture.set_uniform("use_texture", 1)
    (scalars, camera), (texture, _) = draw(gl, by_scalars), draw(gl, by_texture)
    along = along_quad(camera)
    inside = (along > 0.02) & (along < 0.98)
    assert np.abs(scalars[ROW, inside] - texture[ROW, inside]).max() <= 2
    assert len({tuple(p) for p in scalars[ROW, inside, :3]}) > 20


BAD = [
    (lambda obj: (obj, [0.0, 1.0, 2.0]), ValueError, "set_scalars(): got 3 values for a buffer of 4 vertices"),
    (lambda obj: (obj, np.zeros((4, 1))), ValueError, "set_scalars(): values must have shape (N,), got shape (4, 1)"),
    (lambda obj: (obj, ["a"] * 4), TypeError, "set_scalars(): values must be numbers, got an array of <U1"),
    (lambda obj: (obj, ENDS, "no-such-map"), ValueError,
     "set_scalars(): unknown colour map 'no-such-map'; any name of cmap's catalogue works "
     "(cmap.Colormap.catalog())"),
    (lambda obj: (obj, ENDS, "viridis", (2, 1)), ValueError,
     "set_scalars(): limits must be finite with low < high, got (2.0, 1.0)"),
    (lambda obj: (obj.buffer(), ENDS), TypeError, "set_scalars() needs a tspy.Object, not Buffer"),
]


@pytest.mark.parametrize("arguments, error, message", BAD)
def test_bad_arguments_are_refused_and_change_nothing(gl, arguments, error, message):
    obj = quad(tessor.unlit_program())
    tessor.set_scalars(obj, ENDS, "gray")
    before, _ = draw(gl, obj)
    with pytest.raises(error) as refused:
        tessor.set_scalars(*arguments(obj))
    assert str(refused.value) == message
    after, _ = draw(gl, obj)
    np.testing.assert_array_equal(after, before)


def test_a_program_without_the_scalar_source_is_refused(gl):
    obj = quad(tspy.ShaderProg.create_default())
    with pytest.raises(ValueError) as refused:
        tessor.set_scalars(obj, ENDS)
    assert str(refused.value) == ("set_scalars(): the object's program has no scalar colour source; give the "
                                  "object tessor.lit_program(), tessor.unlit_program() or tessor.pbr_program() "
                                  "(not made with scalars=False)")


def test_nan_values_are_transparent(gl):
    program = tessor.unlit_program()
    tessor.set_uniforms(program, alpha_cutoff=0.5)
    obj = quad(program)
    tessor.set_scalars(obj, [np.nan] * 4)
    pixels, _ = draw(gl, obj)
    assert tuple(pixels[ROW, 32, :3]) == rgb8(BACKGROUND)


def test_values_written_in_place_show_in_the_next_picture(gl):
    obj = quad(tessor.unlit_program())
    tessor.set_scalars(obj, np.zeros(4), limits=(0.0, 1.0))
    obj.buffer().update(5, np.ones((4, 1), np.float32))
    pixels, _ = draw(gl, obj)
    high_end = np.round(tessor.colormap([1.0], limits=(0.0, 1.0))[0, :3] * 255)
    assert np.abs(pixels[ROW, 32, :3] - high_end).max() <= 1
