"""Folded uniforms (tessor.fold_uniforms): a program linked with some uniforms
as constants draws exactly what it draws with them live, whatever values its
uniforms, objects and lights are given before or after; a folded uniform given
another value is live for good; refusals change nothing; a program whose
sources cannot be read for certain stays as first linked."""

import numpy as np
import pytest
import tspy

import tessor
import tessor.materials.lit
import tessor.materials.pbr
from helpers import read_pixels
from lifetime_probe import SHADERS_AND_PROGRAMS, GLNameWindow
from render_helpers import V, engine_frame_scene

Kind = tspy.Shader.ShaderType

VERTEX = """#version 420
layout ( location = 0 ) in vec3 pos;
uniform int flip;
flat out int v_flip;
void main() { v_flip = flip; gl_Position = vec4(pos, 1.0); }
"""
FRAGMENT = """#version 420
flat in int v_flip;
uniform vec4 tints[2];
uniform vec3 other; // read only when flip is 2
uniform float gain;
layout ( location = 0 ) out vec4 color;
void main()
{
   if (v_flip == 2) color = vec4(other, 1.0);
   else color = tints[v_flip] * gain;
}
"""
GREEN, RED, BLUE, GREY = (0, 255, 0, 255), (255, 0, 0, 255), (0, 0, 255, 255), (128, 128, 128, 255)
HALF_GREEN = (0, 128, 0, 128)  # tints times gain 0.5, alpha included
LEFT = np.array([(-1, -1, 0), (0, -1, 0), (0, 1, 0), (-1, 1, 0)], np.float32)
RIGHT = LEFT + np.float32((1, 0, 0))


def small_program(vertex=VERTEX, fragment=FRAGMENT):
    program = tspy.ShaderProg(tspy.Shader(vertex, Kind.VERTEX), tspy.Shader(fragment, Kind.FRAGMENT))
    tessor.set_uniforms(program, flip=0, gain=1.0, other=V(0.0, 0.0, 1.0),
                        **{"tints[0]": np.array([(0, 1, 0, 1), (1, 0, 0, 1)], np.float32)})
    return program


def halves(program):
    """Two quads with `program`: the left and right halves of the picture."""
    objects = []
    for corners in (LEFT, RIGHT):
        buffer = tspy.Buffer(corners)
        buffer.add_index_buffer([0, 1, 2, 0, 2, 3])
        obj = tspy.Object(buffer, program)
        obj.set_drawing_style(tspy.Object.DrawingStyle.DS_triangles)
        objects.append(obj)
    return objects


def picture(gl, engine):
    engine.redraw()
    pixels = read_pixels(gl)
    row, width = pixels.shape[0] // 2, pixels.shape[1]
    return tuple(tuple(pixels[row, x].tolist()) for x in (width // 4, 3 * width // 4))


@pytest.fixture
def folded(gl):
    program = small_program()
    tessor.fold_uniforms(program, ["flip", "tints"])
    left, right = halves(program)
    engine = engine_frame_scene(left, right)[0]
    engine.resize(64, 64)
    return program, left, right, engine


def test_folded_uniforms_draw_their_values_and_come_back_live_for_good(gl, folded):
    program, left, right, engine = folded
    assert tessor.folded_uniforms(program) == []
    assert picture(gl, engine) == (GREEN, GREEN)
    assert tessor.folded_uniforms(program) == ["flip", "tints[0]"]
    # The value it was folded with changes nothing; another relinks with it live.
    tessor.set_uniforms(program, flip=0)
    assert tessor.folded_uniforms(program) == ["flip", "tints[0]"]
    tessor.set_uniforms(program, flip=1)
    assert (tessor.folded_uniforms(program), picture(gl, engine)) == (["tints[0]"], (RED, RED))
    tessor.set_uniforms(program, flip=0)
    assert (tessor.folded_uniforms(program), picture(gl, engine)) == (["tints[0]"], (GREEN, GREEN))


def test_objects_own_values_unfold_and_equal_ones_do_not(gl, folded):
    program, left, right, engine = folded
    left.set_uniform("flip", 0)
    assert picture(gl, engine) == (GREEN, GREEN)
    assert tessor.folded_uniforms(program) == ["flip", "tints[0]"]
    right.set_uniform("tints[0]", np.array([(0.5, 0.5, 0.5, 1)], np.float32))  # the first element only
    assert picture(gl, engine) == (GREEN, GREY)
    assert tessor.folded_uniforms(program) == ["flip"]


def test_values_given_while_a_uniform_is_unused_reach_the_picture_once_it_is_used(gl, folded):
    program, left, right, engine = folded
    tessor.set_uniforms(program, gain=0.5)
    assert picture(gl, engine) == (HALF_GREEN, HALF_GREEN)
    # Folded at flip 0, the program no longer reads `other`: the value waits for a link that does.
    tessor.set_uniforms(program, other=V(1.0, 0.0, 0.0))
    tessor.set_uniforms(program, flip=2)
    assert picture(gl, engine) == (RED, RED)
    handle = program.uniform_variable("other")
    program.bind()
    handle.set(V(0.0, 0.0, 1.0))
    program.unbind()
    assert picture(gl, engine) == (BLUE, BLUE)


def test_a_program_whose_sources_cannot_be_read_for_certain_stays_as_linked(gl):
    # Two declarations on one line: `flip` would stay a uniform, so the program is not relinked.
    program = small_program(VERTEX.replace("uniform int flip;", "uniform int flip; uniform int unused_too;"))
    tessor.fold_uniforms(program, ["flip"])
    left, right = halves(program)
    engine = engine_frame_scene(left, right)[0]
    engine.resize(64, 64)
    right.set_uniform("flip", 1)
    assert picture(gl, engine) == (GREEN, RED)
    assert tessor.folded_uniforms(program) == []


def test_programs_sharing_shaders_share_each_folded_shader(gl):
    # As the programs of one loaded file: compiled once, folded alike.
    shaders = (tspy.Shader(VERTEX, Kind.VERTEX), tspy.Shader(FRAGMENT, Kind.FRAGMENT))
    window = GLNameWindow()
    programs = [tspy.ShaderProg(*shaders) for _ in range(3)]
    objects = []
    for program in programs:
        tessor.set_uniforms(program, flip=0, gain=1.0, **{"tints[0]": np.array([(0, 1, 0, 1)], np.float32)})
        tessor.fold_uniforms(program, ["flip"])
        objects += halves(program)
    engine = engine_frame_scene(*objects)[0]
    engine.resize(64, 64)
    assert picture(gl, engine) == (GREEN, GREEN)
    window.close()
    # Three programs, and one vertex and one fragment shader folded for all of them.
    assert window.created()[SHADERS_AND_PROGRAMS] == 5
    assert [tessor.folded_uniforms(program) for program in programs] == [["flip"]] * 3


def block_program():
    source = FRAGMENT.replace("uniform float gain;", "layout ( std140 ) uniform Gain { float gain; };")
    return tspy.ShaderProg(tspy.Shader(VERTEX, Kind.VERTEX), tspy.Shader(source, Kind.FRAGMENT))


REFUSALS = [
    (small_program, ["flip", "nothing"], ValueError,
     "fold_uniforms(): the program has no active uniform named 'nothing'"),
    (tessor.lit_program, ["model"], ValueError,
     "fold_uniforms(): 'model' is given by the engine for every object, so it cannot be folded"),
    (tessor.lit_program, ["mvp"], ValueError,
     "fold_uniforms(): 'mvp' is given by the engine for every object, so it cannot be folded"),
    (tessor.lit_program, ["base_texture"], ValueError,
     "fold_uniforms(): the uniform 'base_texture' is a sampler2D; only float, vec2, vec3, vec4, int and uint "
     "uniforms can be folded"),
    (tessor.lit_program, ["normal_matrix"], ValueError,
     "fold_uniforms(): 'normal_matrix' is given by the engine for every object, so it cannot be folded"),
    (block_program, ["flip"], ValueError,
     "fold_uniforms(): the program has the uniform block 'Gain', whose binding a relink would not keep"),
    (small_program, "flip", TypeError, None),
    (lambda: None, ["flip"], TypeError, "fold_uniforms() needs a tspy.ShaderProg, not None"),
]


@pytest.mark.parametrize("make, names, error, message", REFUSALS)
def test_refusals_change_nothing(gl, make, names, error, message):
    program = make()
    before = None if program is None else tessor.folded_uniforms(program)
    with pytest.raises(error) as raised:
        tessor.fold_uniforms(program, names)
    if message is not None:
        assert str(raised.value) == message
    if program is not None and make is small_program:
        left, right = halves(program)
        engine = engine_frame_scene(left, right)[0]
        engine.resize(64, 64)
        assert picture(gl, engine) == (GREEN, GREEN)
        assert tessor.folded_uniforms(program) == before == []


# ---------------------------------------------------------------- the lit and physically based programs

def texture_quad(program, corners):
    buffer = tspy.Buffer(corners, np.tile(np.float32((0, 0, 1)), (4, 1)), V(0.9, 0.6, 0.3))
    buffer.set_attribute(1, np.array([(0, 0), (1, 0), (1, 1), (0, 1)], np.float32))
    buffer.add_index_buffer([0, 1, 2, 0, 2, 3])
    obj = tspy.Object(buffer, program)
    obj.set_drawing_style(tspy.Object.DrawingStyle.DS_triangles)
    return obj


CHECKER = np.kron(np.array([[0, 255], [255, 0]], np.uint8), np.ones((4, 4), np.uint8))

# What is done to a scene of two quads sharing one program, between its first and second pictures.
CHANGES = {
    "nothing": lambda program, left, right: None,
    "program-colour-source": lambda program, left, right: tessor.set_uniforms(program, color_source=0),
    "own-texture": lambda program, left, right: (right.set_texture("base_texture", tessor.Texture(CHECKER)),
                                                 right.set_uniform("use_texture", 1)),
    "own-equal-value": lambda program, left, right: left.set_uniform("color_source", 1),
    "scalars": lambda program, left, right: tessor.set_scalars(left, [0.0, 1.0, 2.0, 3.0], "viridis"),
    "cut-off-and-opaque": lambda program, left, right: (right.set_uniform("alpha_cutoff", 0.5),
                                                        left.set_uniform("opaque", 1)),
    "point-and-headlight": lambda program, left, right: tessor.set_lights(program, [
        tessor.PointLight((0.0, 0.5, 1.5), (1.0, 0.8, 0.6), range=6.0),
        tessor.DirectionalLight((0, 0, 1), (0.3, 0.3, 0.3), follow_camera=True)]),
    "one-world-light": lambda program, left, right: tessor.set_lights(program, [((0.3, 0.5, 1.0), (1, 1, 1))]),
}


def two_pictures(gl, make, change):
    program = make()
    left, right = texture_quad(program, LEFT * 0.9), texture_quad(program, RIGHT * 0.9)
    engine, frame, scene = engine_frame_scene(left, right)
    engine.resize(64, 64)
    engine.redraw()
    first = read_pixels(gl)
    change(program, left, right)
    engine.redraw()
    return first, read_pixels(gl), tessor.folded_uniforms(program)


@pytest.mark.parametrize("module", [tessor.materials.lit, tessor.materials.pbr], ids=["lit", "pbr"])
@pytest.mark.parametrize("change", CHANGES.values(), ids=CHANGES.keys())
def test_lit_and_pbr_pictures_are_those_of_the_program_never_folded(gl, monkeypatch, module, change):
    make = tessor.lit_program if module is tessor.materials.lit else tessor.pbr_program
    first, second, folded = two_pictures(gl, make, change)
    assert "color_source" in folded or change is CHANGES["program-colour-source"] or change is CHANGES["scalars"]
    monkeypatch.setattr(module, "fold_switches", lambda program, names: None)
    never_first, never_second, never_folded = two_pictures(gl, make, change)
    assert never_folded == []
    assert np.array_equal(first, never_first)
    assert np.array_equal(second, never_second)
