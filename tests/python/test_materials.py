"""Lights and world-space lighting of the lit and physically based programs,
by pixels: a sphere turned, scaled and moved by its model matrix stays lit
from the world light's side; a headlight lights every side alike where a
world light does not; the default lights light a sphere from every side; a
point light fades with distance as documented; lights refused."""

import numpy as np
import pytest

import tessor
from material_scenes import SIZE, brightness, look, picture, quad, sphere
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
@pytest.mark.parametrize("matrix", MODELS.values(), ids=MODELS.keys())
@pytest.mark.parametrize("light, lit_side", [((1, 0, 0), "left"), ((0, 1, 0), "top")])
def test_a_sphere_under_any_model_matrix_is_lit_from_the_world_lights_side(gl, name, matrix, light, lit_side):
    program = PROGRAMS[name]()
    tessor.set_lights(program, [tessor.DirectionalLight(light)])
    tessor.set_uniforms(program, specular=0.0, ambient=V(0.1, 0.1, 0.1))
    centre = tuple(matrix[:3, 3])
    # The camera on -z of the sphere: world +x is on the left of the picture.
    pixels = brightness(picture(gl, look(np.add(centre, (0, 0, -6)), centre), sphere(program, matrix)))
    halves = {"left": (pixels[:, :SIZE // 2], pixels[:, SIZE // 2:]), "top": (pixels[SIZE // 2:], pixels[:SIZE // 2])}
    lit, dark = halves[lit_side]
    covered = pixels > 0
    assert covered.sum() > 200
    assert lit[lit > 0].mean() > 2.0 * dark[dark > 0].mean()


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
    matrix = None

    def row(light):
        nonlocal matrix
        tessor.set_lights(program, [light])
        pixels = picture(gl, camera, floor)
        matrix = camera_mvp(camera)
        distances = np.linspace(0.0, 3.0, 7)
        return distances, [pixels[tuple(int(c) for c in reversed(project(matrix, (d, 0, 0), SIZE, SIZE)))][0]
                           for d in distances]

    distances, values = row(tessor.PointLight((0, 1, 0), (0.9, 0.9, 0.9)))
    expected = 255 * 0.9 / (1 + distances ** 2) ** 1.5
    assert np.all(np.diff(values) < 0)
    assert np.abs(np.subtract(values, expected)).max() <= 3, (values, expected)

    distances, ranged = row(tessor.PointLight((0, 1, 0), (0.9, 0.9, 0.9), range=2.5))
    window = np.clip(1 - ((1 + distances ** 2) ** 0.5 / 2.5) ** 4, 0, 1) ** 2
    assert np.abs(np.subtract(ranged, expected * window)).max() <= 3, (ranged, expected * window)
    assert ranged[-1] == 0 and ranged[0] > 200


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
