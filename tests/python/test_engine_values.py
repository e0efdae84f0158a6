"""The values the engine gives a program for an object drawn with its scene's
camera: model, normal_matrix, camera_position, view, projection and
viewport_size, read back by pixels from a program that draws them as colours."""

import numpy as np
import pytest
import tspy
from tessor.materials.shader_source import attribute_header

from render_helpers import V
from scene_fixtures import add, offscreen  # noqa: F401 (add is a fixture)

WIDTH, HEIGHT = 64, 48
# Covers the whole picture, or its left or right half, in clip coordinates.
WHOLE, LEFT, RIGHT = (-1.0, 1.0), (-1.0, 0.0), (0.0, 1.0)

PROBE_VERTEX = attribute_header(["position"]) + """void main() { gl_Position = vec4(pos.xy, 0.0, 1.0); }
"""

# Each value as a colour: v / 8 + 0.5, so values within (-4, 4) read back to about 0.05.
PROBE_FRAGMENT = """#version 420
uniform int probe;
uniform mat4 model;
uniform mat3 normal_matrix;
uniform vec3 camera_position;
uniform mat4 view;
uniform mat4 projection;
uniform vec2 viewport_size;
out vec4 color;
void main() {
    vec3 v;
    if (probe == 0) v = model[3].xyz;
    else if (probe == 1) v = vec3(model[0][0], model[0][1], model[1][0]);
    else if (probe == 2) v = normal_matrix[0];
    else if (probe == 3) v = normal_matrix[1];
    else if (probe == 4) v = normal_matrix[2];
    else if (probe == 5) v = camera_position;
    else if (probe == 6) v = vec3(viewport_size / 32.0, 0.0);
    else if (probe == 7) v = view[3].xyz;
    else v = vec3(projection[0][0], projection[1][1], projection[3][2]);
    color = vec4(v / 8.0 + 0.5, 1.0);
}
"""


def turned_and_scaled(translation=(0.3, -0.4, 0.8)):
    """A model matrix (m[row, col]) with a turn, a non-uniform scale and a move."""
    angle = 0.7
    matrix = np.identity(4)
    matrix[:2, :2] = [[np.cos(angle), -np.sin(angle)], [np.sin(angle), np.cos(angle)]]
    matrix[:3, :3] = matrix[:3, :3] @ np.diag([1.5, 0.5, 2.0])
    matrix[:3, 3] = translation
    return matrix


def expected(probe, model, camera):
    """What the probe program must draw, from the matrices computed here."""
    normal = np.linalg.inv(model[:3, :3]).T
    view = np.asarray(camera.model_view_matrix(), np.float64)
    projection = np.asarray(camera.projection_matrix(), np.float64)
    position = camera.pos()
    return [
        model[:3, 3],
        (model[0, 0], model[1, 0], model[0, 1]),
        normal[:, 0],
        normal[:, 1],
        normal[:, 2],
        (position.x, position.y, position.z),
        (WIDTH / 32.0, HEIGHT / 32.0, 0.0),
        view[:3, 3],
        (projection[0, 0], projection[1, 1], projection[2, 3]),
    ][probe]


def decoded(pixel):
    return (np.asarray(pixel[:3], np.float64) / 255.0 - 0.5) * 8.0


def assert_reads(pixel, value):
    np.testing.assert_allclose(decoded(pixel), value, atol=0.05)


@pytest.fixture(scope="module")
def renderer(gl_context):
    for made in offscreen(gl_context, WIDTH, HEIGHT):
        made.camera.pos(V(1.0, 2.0, -3.0))
        made.camera.look_at(V(0.2, -0.1, 0.5))
        yield made


@pytest.fixture(scope="module")
def probe_program(renderer):
    return tspy.ShaderProg(vertex_shader=tspy.Shader(PROBE_VERTEX, tspy.Shader.ShaderType.VERTEX),
                           fragment_shader=tspy.Shader(PROBE_FRAGMENT, tspy.Shader.ShaderType.FRAGMENT))


def probe_object(program, probe, span=WHOLE, model=None):
    low, high = span
    corners = [(low, -1, 0), (high, -1, 0), (high, 1, 0), (low, -1, 0), (high, 1, 0), (low, 1, 0)]
    obj = tspy.Object(tspy.Buffer([V(*c) for c in corners], V(1, 1, 1)), program)
    obj.set_drawing_style(tspy.Object.DrawingStyle.DS_triangles)
    if probe is not None:
        obj.set_uniform("probe", probe)
    if model is not None:
        obj.set_model_matrix(np.asarray(model, np.float32))
    return obj


def middle(pixels, span=WHOLE):
    column = int((np.mean(span) + 1.0) / 2.0 * WIDTH)
    return pixels[HEIGHT // 2, column]


@pytest.mark.parametrize("model", [pytest.param(np.identity(4), id="identity"),
                                   pytest.param(turned_and_scaled(), id="turned-scaled-moved")])
@pytest.mark.parametrize("probe", range(9), ids=["model-move", "model-turn", "normal-x", "normal-y", "normal-z",
                                                  "camera-position", "viewport-size", "view", "projection"])
def test_program_reads_each_value(renderer, probe_program, add, probe, model):
    add(probe_object(probe_program, probe, model=model))
    pixels = renderer.render()
    assert_reads(middle(pixels), expected(probe, model, renderer.camera))


def test_values_follow_the_model_matrix_and_camera_from_picture_to_picture(renderer, probe_program, add):
    objects = add(*(probe_object(probe_program, probe, span, turned_and_scaled())
                    for probe, span in ((0, LEFT), (2, RIGHT))))
    renderer.render()
    moved = turned_and_scaled((-1.0, 1.5, 0.25))
    moved[:3, :3] = np.diag([0.5, 2.0, 1.0])
    for obj in objects:
        obj.set_model_matrix(np.asarray(moved, np.float32))
    pixels = renderer.render()
    assert_reads(middle(pixels, LEFT), expected(0, moved, renderer.camera))
    assert_reads(middle(pixels, RIGHT), expected(2, moved, renderer.camera))

    camera = renderer.camera
    add(probe_object(probe_program, 5, (-0.1, 0.1)))
    camera.pos(V(-2.0, 1.0, -2.5))
    try:
        assert_reads(middle(renderer.render()), (-2.0, 1.0, -2.5))
    finally:
        camera.pos(V(1.0, 2.0, -3.0))


def test_objects_sharing_a_program_each_get_their_own_model(renderer, probe_program, add):
    left_model, right_model = turned_and_scaled((1.0, 2.0, -1.0)), turned_and_scaled((-2.5, 0.5, 3.0))
    add(probe_object(probe_program, 0, LEFT, left_model), probe_object(probe_program, 0, RIGHT, right_model))
    for _ in range(2):
        pixels = renderer.render()
        assert_reads(middle(pixels, LEFT), left_model[:3, 3])
        assert_reads(middle(pixels, RIGHT), right_model[:3, 3])


def test_a_value_set_through_the_uniform_is_replaced_at_the_next_draw(renderer, probe_program, add):
    # The program last got the engine's model matrix; a setter overwrites it
    # between two pictures, which the next draw must notice.
    model = turned_and_scaled()
    add(probe_object(probe_program, 0, model=model))
    renderer.render()
    probe_program.bind()
    probe_program.uniform_variable("model").set(np.identity(4, np.float32) * 0.0)
    probe_program.unbind()
    assert_reads(middle(renderer.render()), model[:3, 3])


def test_an_own_value_wins_for_its_object_only(renderer, probe_program, add):
    own = turned_and_scaled((-3.0, 3.0, -3.0))
    model = turned_and_scaled()
    left, right = add(probe_object(probe_program, 0, LEFT, model), probe_object(probe_program, 0, RIGHT, model))
    left.set_uniform("model", np.asarray(own, np.float32))
    for _ in range(2):
        pixels = renderer.render()
        assert_reads(middle(pixels, LEFT), own[:3, 3])
        assert_reads(middle(pixels, RIGHT), model[:3, 3])


def test_a_uniform_of_another_type_by_such_a_name_is_left_alone(renderer, add):
    fragment = """#version 420
    uniform vec3 model;
    out vec4 color;
    void main() { color = vec4(model, 1.0); }
    """
    program = tspy.ShaderProg(vertex_shader=tspy.Shader(PROBE_VERTEX, tspy.Shader.ShaderType.VERTEX),
                              fragment_shader=tspy.Shader(fragment, tspy.Shader.ShaderType.FRAGMENT))
    obj, = add(probe_object(program, None, model=turned_and_scaled()))
    obj.set_uniform("model", V(0.0, 1.0, 0.0))
    assert tuple(middle(renderer.render())) == (0, 255, 0, 255)


def test_a_value_a_callback_writes_with_gl_itself_is_replaced_at_the_next_draw(renderer, probe_program, add):
    from OpenGL import GL

    model = turned_and_scaled()
    shown, writer = add(probe_object(probe_program, 0, LEFT, model), probe_object(probe_program, 0, RIGHT))

    def write_zeros(shader_prog):
        current = GL.glGetIntegerv(GL.GL_CURRENT_PROGRAM)
        GL.glUniformMatrix4fv(GL.glGetUniformLocation(current, "model"), 1, False, np.zeros(16, np.float32))

    writer.set_uniforms_callback(write_zeros)
    for _ in range(2):
        assert_reads(middle(renderer.render(), LEFT), model[:3, 3])
