"""Lights and world-space lighting of the lit and physically based programs,
by pixels: a sphere turned, scaled and moved by its model matrix stays lit
from the world light's side; a headlight lights every side alike where a
world light does not; the default lights light a sphere from every side; a
point light fades with distance as documented; lights refused."""

import numpy as np
import pytest
import tspy

import tessor

from material_scenes import SIZE, brightness, look, picture, quad, sphere, sphere_arrays
from render_helpers import V, camera_mvp, project

PROGRAMS = {"lit": tessor.lit_program, "pbr": tessor.pbr_program}


def turned(angle_degrees, axis):
    a = np.radians(angle_degrees)
    x, y, z = np.asarray(axis, dtype=np.float64) / np.linalg.norm(axis)
    c, s = np.cos(a), np.sin(a)
    return np.array([[c + x * x * (1 - c), x * y * (1 - c) - z * s, x * z * (1 - c) + y * s],
                     [y * x * (1 - c) + z * s, c + y * y * (1 - c), y * z * (1 - c) - x * s],
                     [z * x * (1 - c) - y * s, z * y * (1 - c) + x * s, c + z * z * (1 - c)]])


def model(rotation=np.eye(3), scale=(1, 1, 1), translation=(0, 0, 0)):
    m = np.eye(4)
    m[:3, :3] = rotation @ np.diag(scale)
    m[:3, 3] = translation
    return m


MODELS = {
    "identity": model(),
    "turned 180 about y": model(turned(180, (0, 1, 0))),
    "turned about a slant axis": model(turned(130, (1, 2, 0.5))),
    "scaled unevenly, turned and moved": model(turned(70, (0.3, 1, 0.2)), (0.5, 1.6, 0.9), (2.0, -1.0, 4.0)),
}


@pytest.mark.parametrize("name", PROGRAMS)
@pytest.mark.parametrize("light, lit_side", [((1, 0, 0), "left"), ((0, 1, 0), "top")])
def test_a_turned_sphere_is_lit_from_the_world_lights_side(gl, name, light, lit_side):
    program = PROGRAMS[name]()
    tessor.set_lights(program, [tessor.DirectionalLight(light)])
    tessor.set_uniforms(program, specular=0.0, ambient=V(0, 0, 0))
    matrix = model(turned(180, (0, 1, 0)) if lit_side == "left" else turned(180, (1, 0, 0)), translation=(1, 2, 3))
    # The camera on -z of the sphere: world +x is on the left of the picture.
    pixels = brightness(picture(gl, look((1, 2, -3), (1, 2, 3)), sphere(program, matrix)))
    halves = {"left": (pixels[:, :SIZE // 2], pixels[:, SIZE // 2:]), "top": (pixels[SIZE // 2:], pixels[:SIZE // 2])}
    lit, dark = halves[lit_side]
    assert (lit > 100).sum() > 50
    assert lit.sum() > 4 * dark.sum()


@pytest.mark.parametrize("name", PROGRAMS)
@pytest.mark.parametrize("matrix", MODELS.values(), ids=MODELS.keys())
def test_a_model_matrix_lights_as_the_same_vertices_moved_beforehand(gl, name, matrix):
    """The sphere drawn under `matrix` is the picture of its vertices and
    normals taken to world space on the CPU (normals by the inverse transpose)."""
    positions, indices = sphere_arrays()
    world = positions @ matrix[:3, :3].T + matrix[:3, 3]
    normals = positions @ np.linalg.inv(matrix[:3, :3])  # (M^-T n) for each row n
    lights = [tessor.DirectionalLight((1, 0.5, -0.3)), tessor.PointLight(tuple(matrix[:3, 3] + (2, 2, -2)), (6, 5, 4))]
    camera = look(matrix[:3, 3] + (1, 1.5, -5), matrix[:3, 3])

    def drawn(vertices, vertex_normals, model_matrix):
        program = PROGRAMS[name]()
        tessor.set_lights(program, lights)
        buffer = tspy.Buffer(np.ascontiguousarray(vertices, np.float32), V(0.8, 0.7, 0.6))
        buffer.set_attribute(7, np.ascontiguousarray(vertex_normals, np.float32))
        buffer.add_index_buffer(indices)
        obj = tspy.Object(buffer, program)
        obj.set_drawing_style(tspy.Object.DrawingStyle.DS_triangles)
        obj.set_model_matrix(np.ascontiguousarray(model_matrix, np.float32))
        return picture(gl, camera, obj)

    moved = drawn(positions, positions, matrix)
    expected = drawn(world, normals, np.eye(4))
    assert (brightness(expected) > 0).sum() > 200
    # Rounding in the two vertex paths moves a few edge pixels.
    assert (np.abs(moved - expected).max(axis=2) > 3).sum() <= 8


def test_the_lit_program_lights_a_turned_surface_by_its_world_normal(gl):
    """A quad whose normal the model matrix turns onto the light: exactly the documented colour."""
    from tessor.lit import lit_color

    program = tessor.lit_program()
    rotation = turned(50, (0, 1, 0)) @ np.diag((1.0, 3.0, 1.0))  # uneven scale along y keeps the normal's direction
    matrix = model(rotation, translation=(0, 0, 3))
    world_normal = turned(50, (0, 1, 0)) @ np.array([0, 0, -1.0])
    tessor.set_lights(program, [(world_normal, (1, 1, 1))])
    square = quad(program, [(-0.3, -0.3, 0), (0.3, -0.3, 0), (0.3, 0.3, 0), (-0.3, 0.3, 0)], (0, 0, -1),
                  color=(0.5, 0.4, 0.3))
    square.set_model_matrix(matrix.astype(np.float32))
    camera = look((0, 0, -1), (0, 0, 3))
    pixels = picture(gl, camera, square)
    eye = np.array([0, 0, -1.0]) - np.array([0, 0, 3.0])
    expected = np.clip(lit_color((0.5, 0.4, 0.3), world_normal, eye, world_normal), 0, 1) * 255
    assert np.abs(pixels[SIZE // 2, SIZE // 2, :3] - expected).max() <= 2


SIDES = [(0, 0, -5), (0, 0, 5), (5, 0, 0), (-5, 0, 0), (0, 5, 0.01), (0, -5, 0.01)]


@pytest.mark.parametrize("name", PROGRAMS)
def test_a_headlight_lights_every_side_alike_and_a_world_light_does_not(gl, name):
    def centres(light):
        program = PROGRAMS[name]()
        tessor.set_lights(program, [light])
        return [brightness(picture(gl, look(side), sphere(program)))[SIZE // 2, SIZE // 2] for side in SIDES[:2]]

    front, back = centres(tessor.DirectionalLight((0, 0, 1), follow_camera=True))
    assert front > 300 and abs(front - back) <= 3
    front, back = centres(tessor.DirectionalLight((0, 0, -1)))  # towards the camera of the first view
    assert front > 300 and back < 0.5 * front


@pytest.mark.parametrize("name", PROGRAMS)
def test_the_default_lights_light_a_sphere_from_every_side(gl, name):
    program = PROGRAMS[name]()
    centres = [brightness(picture(gl, look(side), sphere(program)))[SIZE // 2, SIZE // 2] for side in SIDES]
    assert min(centres) >= 0.4 * max(centres) and max(centres) > 300
    # The key light comes from above the eye: the upper half is the brighter one.
    pixels = brightness(picture(gl, look(SIDES[2]), sphere(program)))
    assert pixels[SIZE // 2:].sum() > 1.2 * pixels[:SIZE // 2].sum()


def test_a_point_light_follows_the_inverse_square_law_and_ends_at_its_range(gl):
    """A floor under a point light 1 above its origin, seen from straight above:
    with no ambient and no highlight a floor point at distance d along the floor gets
    colour × cos / (1 + d²), with cos = 1 / sqrt(1 + d²)."""
    program = tessor.lit_program()
    tessor.set_uniforms(program, specular=0.0, ambient=V(0, 0, 0))
    floor = quad(program, [(-4, 0, 4), (4, 0, 4), (4, 0, -4), (-4, 0, -4)], (0, 1, 0), color=(1, 1, 1))
    camera = look((0, 6, 0), (0, 0, 0), (0, 0, 1))

    def row(light):
        """(distances along the floor, red values) at the centres of the pixels along world +x from the light's foot."""
        tessor.set_lights(program, [light])
        pixels = picture(gl, camera, floor)
        matrix = camera_mvp(camera)
        (x0, y0), (x1, _) = project(matrix, (0, 0, 0), SIZE, SIZE), project(matrix, (1, 0, 0), SIZE, SIZE)
        columns = np.arange(int(x0), int(x0) + 20 * int(np.sign(x1 - x0)), int(np.sign(x1 - x0)))
        # The view is straight down: world x is linear in the column.
        return (columns + 0.5 - x0) / (x1 - x0), pixels[int(y0), columns, 0]

    distances, values = row(tessor.PointLight((0, 1, 0), (0.9, 0.9, 0.9)))
    expected = 255 * 0.9 / (1 + distances ** 2) ** 1.5
    assert np.all(np.diff(values) <= 0) and values[-1] < values[0] / 5
    assert np.abs(np.subtract(values, expected)).max() <= 3, (values, expected)

    distances, ranged = row(tessor.PointLight((0, 1, 0), (0.9, 0.9, 0.9), range=2.2))
    window = np.clip(1 - ((1 + distances ** 2) ** 0.5 / 2.2) ** 4, 0, 1) ** 2
    assert np.abs(np.subtract(ranged, expected * window)).max() <= 3, (ranged, expected * window)
    assert ranged[-1] == 0 and ranged[0] > 200 and np.hypot(1, distances[-1]) > 2.2


def test_a_point_light_that_follows_the_camera_moves_with_it(gl):
    program = tessor.lit_program()
    tessor.set_uniforms(program, specular=0.0, ambient=V(0, 0, 0))
    # 2 to the camera's right: the sphere's right side is the lit one from wherever it is seen.
    tessor.set_lights(program, [tessor.PointLight((2, 0, -4), (20, 20, 20), follow_camera=True)])
    for side in SIDES[:4]:
        pixels = brightness(picture(gl, look(side), sphere(program)))
        assert pixels[:, SIZE // 2:].sum() > 3 * pixels[:, :SIZE // 2].sum()


def test_set_lights_takes_eight_lights_of_both_kinds_and_the_old_pairs(gl):
    program = tessor.lit_program()
    tessor.set_uniforms(program, specular=0.0, ambient=V(0, 0, 0))
    quarter = (0.125, 0.125, 0.125)
    lights = [tessor.DirectionalLight((0, 0, -1), quarter)] * 4 + [((0, 0, -1), quarter)] * 4
    pixels = picture(gl, look((0, 0, -5)), sphere(program, color=(1, 1, 1)))
    tessor.set_lights(program, lights)
    pixels = picture(gl, look((0, 0, -5)), sphere(program, color=(1, 1, 1)))
    assert abs(pixels[SIZE // 2, SIZE // 2, 0] - 255) <= 2  # eight eighths of white, straight on


@pytest.mark.parametrize("lights, error, message", [
    ([tessor.DirectionalLight((1, 0, 0))] * 9, ValueError, "set_lights(): at most 8 lights, got 9"),
    ([3], TypeError, "set_lights(): each light must be a DirectionalLight, a PointLight or a (direction, colour) "
                     "pair, got int"),
    ([((1, 0), (1, 1, 1))], TypeError, "DirectionalLight(): direction must be three numbers, got (1, 0)"),
])
def test_bad_lights_are_refused_and_change_nothing(gl, lights, error, message):
    program = tessor.lit_program()
    tessor.set_lights(program, [tessor.DirectionalLight((0, 0, -1))])
    before = picture(gl, look((0, 0, -5)), sphere(program))
    with pytest.raises(error) as raised:
        tessor.set_lights(program, lights)
    assert str(raised.value) == message
    assert np.array_equal(picture(gl, look((0, 0, -5)), sphere(program)), before)


@pytest.mark.parametrize("make, error, message", [
    (lambda: tessor.DirectionalLight((0, 0, 0)), ValueError, "DirectionalLight(): direction must not be zero"),
    (lambda: tessor.PointLight((0, 0, 0), range=0), ValueError, "PointLight(): range must be above 0, got 0"),
    (lambda: tessor.PointLight((0, 0, 0), range="far"), TypeError,
     "PointLight(): range must be a number or None, got str"),
    (lambda: tessor.PointLight((0, 0, float("nan"))), ValueError,
     "PointLight(): position must be finite, got (0, 0, nan)"),
    (lambda: tessor.DirectionalLight((0, 0, 1), "white"), TypeError,
     "DirectionalLight(): color must be three numbers, got 'white'"),
])
def test_bad_light_values(make, error, message):
    with pytest.raises(error) as raised:
        make()
    assert str(raised.value) == message
