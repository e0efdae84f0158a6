"""tessor.lines, tessor.points and tessor.text, by pixels on the real context:
widths and sizes in pixels at any distance, round corners, shapes and their
areas, world sizes that follow the camera, labels that keep their pixel size or
grow in the world and hide behind walls, unknown characters, refused arguments."""

import math

import numpy as np
import pytest
import tspy

import tessor
from tessor.primitives import glyphs
from render_helpers import V, camera_mvp

SIZE = 128
RED, GREEN, BLUE = (1.0, 0.0, 0.0), (0.0, 1.0, 0.0), (0.0, 0.0, 1.0)


@pytest.fixture(scope="module")
def view():
    with tessor.Offscreen(SIZE, SIZE, samples=0) as offscreen:
        offscreen.frame.set_background_color(V(0, 0, 0))
        yield offscreen


@pytest.fixture
def draw(view):
    """Renders objects with the camera at `eye` looking along +z (+x is on the
    picture's left) into a `size` square picture; returns the picture with rows
    from the bottom, and the camera's matrix."""
    added = []

    def render(*objects, eye=(0.0, 0.0, -1.0), size=SIZE):
        if view.width != size:
            view.resize(size, size)
        view.context.make_current()
        for obj in objects:
            if obj not in added:
                view.scene.add_object(obj)
                added.append(obj)
        camera = tspy.Camera(V(*eye), V(eye[0], eye[1], eye[2] + 1.0), V(0, 1, 0))
        view.scene.set_camera(camera)
        camera.width(size)
        camera.height(size)
        pixels = view.render()[::-1]
        return pixels, camera_mvp(camera)

    yield render
    if view.width != SIZE:
        view.resize(SIZE, SIZE)
    for obj in added:
        view.scene.remove_object(obj)


def window(matrix, point, size=SIZE):
    clip = matrix @ np.append(np.asarray(point, dtype=np.float64), 1.0)
    return (clip[:2] / clip[3] + 1.0) * 0.5 * size


def lit(pixels, channel=None):
    if channel is None:
        return pixels[:, :, :3].max(axis=2) > 127
    return pixels[:, :, channel] > 127


def distance_to_polyline(corners, size=SIZE):
    """Per pixel centre, the distance in pixels to the polyline through window points."""
    ys, xs = np.mgrid[0:size, 0:size] + 0.5
    p = np.stack([xs, ys], axis=-1)
    best = np.full((size, size), np.inf)
    for a, b in zip(corners[:-1], corners[1:]):
        d = b - a
        t = np.clip(((p - a) @ d) / max(d @ d, 1e-12), 0.0, 1.0)
        best = np.minimum(best, np.linalg.norm(p - (a + t[..., None] * d), axis=-1))
    return best


def check_band(pixels, matrix, points, width):
    """Every pixel whose centre lies within width/2 - 1 of the line is drawn, none beyond width/2 + 1."""
    size = len(pixels)
    corners = [window(matrix, p, size) for p in points]
    distance = distance_to_polyline(corners, size)
    drawn = lit(pixels)
    assert drawn[distance <= width / 2 - 1].all()
    assert not drawn[distance >= width / 2 + 1].any()


@pytest.mark.parametrize("depth", [3.0, 40.0], ids=["near", "far"])
@pytest.mark.parametrize("width", [1, 6, 15])
def test_a_line_is_as_thick_as_its_width_near_and_far(draw, width, depth):
    span = depth * 0.5
    points = [(span, 0.1 * depth, depth), (-span, -0.05 * depth, depth)]
    pixels, matrix = draw(tessor.lines(points, width=width))
    # Across the middle column: width ± 1 pixels, in one run.
    column = np.flatnonzero(lit(pixels)[:, SIZE // 2])
    assert abs(len(column) - width) <= 1, len(column)
    assert column[-1] - column[0] == len(column) - 1
    check_band(pixels, matrix, points, width)


@pytest.mark.parametrize("width", [6, 15])
def test_a_polyline_keeps_its_width_round_its_corners(draw, width):
    points = [(1.0, -0.8, 3.0), (-0.2, -0.6, 3.0), (0.6, 0.9, 3.0), (-0.9, 0.2, 3.0)]
    pixels, matrix = draw(tessor.lines(points, width=width, color=BLUE))
    check_band(pixels, matrix, points, width)
    assert not lit(pixels, 0).any() and not lit(pixels, 1).any()


@pytest.mark.parametrize("width", [3, 9])
def test_a_polyline_of_segments_shorter_than_a_pixel_keeps_its_width(draw, width):
    # Groups of such segments are drawn together: the band must still be exact.
    angles = np.linspace(0.0, 1.5 * math.pi, 700)
    points = [(0.9 * math.cos(a), 0.7 * math.sin(a), 3.0 + 0.5 * math.sin(3 * a)) for a in angles]
    pixels, matrix = draw(tessor.lines(points, width=width, color=GREEN))
    check_band(pixels, matrix, points, width)


@pytest.mark.parametrize("strip", [True, False], ids=["polyline", "segments"])
def test_a_line_wider_than_points_reach_keeps_its_width_round_ends_and_colours(draw, strip):
    # 150 pixels: a horizontal segment, then a diagonal one, in a picture of 320.
    corners = [(-1.0, 1.2, 3.0), (1.0, 1.2, 3.0), (-0.8, -0.6, 3.0)]
    yellow, cyan = (1.0, 1.0, 0.0), (0.0, 1.0, 1.0)
    points, colors = (corners, [yellow, cyan, cyan]) if strip else (corners[:2] + corners[1:], [yellow, cyan, cyan, cyan])
    pixels, matrix = draw(tessor.lines(points, width=150, colors=colors, strip=strip), size=320)
    check_band(pixels, matrix, corners, 150)
    start, end = window(matrix, corners[0], 320), window(matrix, corners[-1], 320)
    x, y = np.int32(start + (70, 0))
    assert pixels[y, x, 0] > 200 and pixels[y, x, 2] < 60
    x, y = np.int32(end + (0, -70))
    assert pixels[y, x, 2] > 200 and pixels[y, x, 0] < 60


def test_a_line_from_behind_the_eye_is_cut_at_the_near_plane(draw):
    # From behind the eye to beyond it, left of the axis (+x is on the picture's
    # left): only its part in front shows, from the left edge to short of the middle.
    pixels, _ = draw(tessor.lines([(0.3, 0.0, -3.0), (0.3, 0.0, 5.0)], width=4, color=RED))
    rows, columns = np.nonzero(lit(pixels, 0))
    assert columns.min() == 0 and SIZE // 2 - 12 < columns.max() < SIZE // 2
    assert abs(rows - SIZE / 2).max() <= 3


@pytest.mark.parametrize("host", [False, True], ids=["host-off", "host-on"])
def test_lines_size_their_points_and_leave_the_hosts_program_point_size(view, draw, host):
    from OpenGL import GL

    view.context.make_current()
    (GL.glEnable if host else GL.glDisable)(GL.GL_PROGRAM_POINT_SIZE)
    try:
        pixels, _ = draw(tessor.lines([(1.0, 0.0, 3.0), (-1.0, 0.0, 3.0)], width=5))
        assert bool(GL.glIsEnabled(GL.GL_PROGRAM_POINT_SIZE)) == host
    finally:
        GL.glDisable(GL.GL_PROGRAM_POINT_SIZE)
    assert abs(len(np.flatnonzero(lit(pixels)[:, SIZE // 2])) - 5) <= 1


def test_separate_segments_leave_the_gaps_between_pairs(draw):
    points = [(1.0, 0.5, 3.0), (0.2, 0.5, 3.0), (-0.2, -0.5, 3.0), (-1.0, -0.5, 3.0)]
    pixels, matrix = draw(tessor.lines(points, width=4, strip=False))
    assert lit(pixels)[tuple(np.int32(window(matrix, (0.6, 0.5, 3.0))[::-1]))]
    assert not lit(pixels)[tuple(np.int32(window(matrix, (0.0, 0.0, 3.0))[::-1]))]


def test_per_point_colours_blend_along_a_line(draw):
    points = [(1.0, 0.0, 3.0), (-1.0, 0.0, 3.0)]
    pixels, matrix = draw(tessor.lines(points, width=5, colors=[RED, BLUE]))
    row = int(window(matrix, points[0])[1])
    left, right = (int(window(matrix, p)[0]) for p in points)
    assert pixels[row, left + 3, 0] > 200 and pixels[row, left + 3, 2] < 60
    assert pixels[row, right - 3, 2] > 200 and pixels[row, right - 3, 0] < 60


@pytest.mark.parametrize("shape, area", [("square", 400.0), ("disc", math.pi * 100.0)])
def test_a_disc_and_a_square_of_size_20_cover_their_areas(draw, shape, area):
    pixels, _ = draw(tessor.points([(0.0, 0.0, 4.0)], size=20, color=GREEN, shape=shape))
    drawn = lit(pixels, 1)
    rows, columns = np.flatnonzero(drawn.any(axis=1)), np.flatnonzero(drawn.any(axis=0))
    assert len(rows) == 20 and len(columns) == 20
    assert abs(drawn.sum() - area) <= 0.06 * area


def test_each_point_has_its_own_size_and_colour(draw):
    positions = [(1.0, 0.0, 4.0), (0.0, 0.0, 4.0), (-1.0, 0.0, 4.0)]
    sizes = [6.0, 12.0, 24.0]
    pixels, _ = draw(tessor.points(positions, colors=[RED, GREEN, BLUE], sizes=sizes, shape="square"))
    for channel, size in enumerate(sizes):
        assert lit(pixels, channel).sum() == pytest.approx(size * size, abs=2 * size + 1)


@pytest.mark.parametrize("shape", ["disc", "square", "sphere"])
def test_world_sized_points_grow_as_the_camera_comes_closer_and_screen_sized_do_not(draw, shape):
    world = tessor.points([(0.6, 0.0, 6.0)], size=0.5, color=RED, shape=shape, size_space="world")
    screen = tessor.points([(-0.6, 0.0, 6.0)], size=10, color=GREEN, shape=shape)
    far, _ = draw(world, screen, eye=(0.0, 0.0, -1.0))
    near, _ = draw(world, screen, eye=(0.0, 0.0, 2.5))
    # Seven units away, then three and a half: twice as wide, four times the area.
    assert lit(near, 0).sum() == pytest.approx(4 * lit(far, 0).sum(), rel=0.15)
    assert lit(near, 1).sum() == lit(far, 1).sum()


def test_spheres_write_the_depth_of_their_surface(draw):
    wall = tspy.BuiltinObjects.quad([V(-3, -3, 5.75), V(3, -3, 5.75), V(3, 3, 5.75), V(-3, 3, 5.75)], V(*BLUE))
    wall.set_drawing_style(tspy.Object.DrawingStyle.DS_triangles)
    ball = tessor.points([(0.0, 0.0, 6.0)], size=1.0, color=RED, shape="sphere", size_space="world")
    pixels, matrix = draw(wall, ball)
    centre = window(matrix, (0.0, 0.0, 6.0))
    rim = window(matrix, (0.47, 0.0, 6.0))
    # The wall stands half a radius in front of the centre: the middle of the
    # sphere comes through it, the rim does not.
    assert pixels[int(centre[1]), int(centre[0]), 0] > 100
    assert pixels[int(rim[1]), int(rim[0]), 2] == 255


def test_lines_points_and_world_labels_are_picked(view, draw):
    line = tessor.lines([(1.0, 0.0, 3.0), (-1.0, 0.0, 3.0)], width=3)
    point = tessor.points([(0.0, 0.6, 3.0)], size=9)
    label = tessor.text("H", (0.0, -0.6, 3.0), size=0.3, space="world", anchor="middle-center")
    _, matrix = draw(line, point, label)
    for obj, where in ((line, (0.3, 0.0, 3.0)), (point, (0.0, 0.6, 3.0)), (label, (0.0, -0.6, 3.0))):
        # A 1-pixel pick of the centre line or point: one of the pixels round it.
        x, y = window(matrix, where)
        hits = [view.engine.pick(int(x) + dx, SIZE - 1 - int(y) + dy) for dx in (-1, 0, 1) for dy in (-1, 0, 1)]
        assert any(hit is not None and hit[0] is obj for hit in hits)


@pytest.mark.parametrize("make", [
    lambda: tessor.lines([(0.1, 0.0, 0.0), (-0.1, 0.0, 0.0)], width=6, color=RED),
    lambda: tessor.points([(0.0, 0.0, 0.0)], size=8, color=RED),
    lambda: tessor.text("X", (0.0, 0.0, 0.0), size=12, color=RED, anchor="middle-center"),
], ids=["lines", "points", "text"])
def test_a_model_matrix_moves_them_and_hiding_hides_them(draw, make):
    obj = make()
    model = np.eye(4, dtype=np.float32)
    model[:3, 3] = (0.8, 0.5, 4.0)
    obj.set_model_matrix(model)
    pixels, matrix = draw(obj)
    x, y = window(matrix, (0.8, 0.5, 4.0))
    assert lit(pixels, 0)[int(y) - 2:int(y) + 3, int(x) - 2:int(x) + 3].any()
    assert not lit(pixels, 0)[SIZE // 2 - 8:SIZE // 2 + 8, SIZE // 2 - 8:SIZE // 2 + 8].any()
    obj.set_visible(False)
    hidden, _ = draw(obj)
    assert not lit(hidden, 0).any()


def label_box(pixels, channel):
    drawn = lit(pixels, channel)
    rows, columns = np.flatnonzero(drawn.any(axis=1)), np.flatnonzero(drawn.any(axis=0))
    return rows[-1] - rows[0] + 1, columns[-1] - columns[0] + 1


def test_a_screen_label_keeps_its_pixel_size_and_its_width_follows_its_text(draw):
    short = tessor.text("Hello", (0.0, 0.5, 5.0), size=16, color=RED, anchor="bottom-center")
    longer = tessor.text("Hello Hello", (0.0, -0.5, 5.0), size=16, color=GREEN, anchor="bottom-center")
    far, _ = draw(short, longer, eye=(0.0, 0.0, -1.0))
    near, _ = draw(short, longer, eye=(0.0, 0.0, 3.0))
    assert label_box(far, 0) == label_box(near, 0)
    assert label_box(far, 1) == label_box(near, 1)
    # "Hello" is about 2.3 em wide at 16 pixels; the longer text twice that and a space.
    font = glyphs.font(None)
    advance = sum(font.glyph(font.index(c), glyphs.ATLAS).advance for c in "Hello ") * 16 / glyphs.BASE
    assert abs(label_box(far, 1)[1] - label_box(far, 0)[1] - advance) <= 2
    # From the top of "H" to the baseline: the cap height of DejaVu Sans, 0.73 em.
    assert 11 <= label_box(far, 0)[0] <= 13


def test_a_world_label_grows_as_the_camera_comes_closer_and_hides_behind_a_wall(draw):
    label = tessor.text("Wall", (0.0, 0.0, 6.0), size=0.5, color=RED, space="world", anchor="middle-center")
    far, _ = draw(label, eye=(0.0, 0.0, -1.0))
    near, _ = draw(label, eye=(0.0, 0.0, 2.5))
    (far_height, far_width), (near_height, near_width) = label_box(far, 0), label_box(near, 0)
    assert near_width == pytest.approx(2 * far_width, rel=0.1)
    assert near_height == pytest.approx(2 * far_height, rel=0.1)
    wall = tspy.BuiltinObjects.quad([V(-3, -3, 4), V(3, -3, 4), V(3, 3, 4), V(-3, 3, 4)], V(*BLUE))
    wall.set_drawing_style(tspy.Object.DrawingStyle.DS_triangles)
    hidden, _ = draw(label, wall, eye=(0.0, 0.0, -1.0))
    assert not lit(hidden, 0).any() and lit(hidden, 2)[lit(far, 0)].all()


@pytest.mark.parametrize("anchor", ["top-left", "middle-center", "bottom-right"])
def test_the_anchor_is_the_point_of_the_box_at_the_position(draw, anchor):
    pixels, matrix = draw(tessor.text("Tg", (0.0, 0.0, 5.0), size=30, color=RED, anchor=anchor))
    x, y = window(matrix, (0.0, 0.0, 5.0))
    drawn = lit(pixels, 0)
    rows, columns = np.flatnonzero(drawn.any(axis=1)), np.flatnonzero(drawn.any(axis=0))
    vertical, horizontal = anchor.split("-")
    inside = {"top": rows[-1] <= y + 1, "middle": rows[0] < y < rows[-1], "bottom": rows[0] >= y - 1}
    across = {"left": columns[0] >= x - 2, "center": columns[0] < x < columns[-1], "right": columns[-1] <= x + 2}
    assert inside[vertical] and across[horizontal]


def test_unknown_characters_show_the_missing_glyph_box(draw):
    unknown, _ = draw(tessor.text("\U000f0000", (0.0, 0.0, 5.0), size=24, color=RED))
    other, _ = draw(tessor.text("\U000f0001", (0.0, 0.0, 5.0), size=24, color=GREEN))
    assert lit(unknown, 0).sum() > 20
    # Both are the font's glyph 0, the same box.
    assert (lit(unknown, 0) == lit(other, 1)).all()
    font = glyphs.font(None)
    assert font.index("\U000f0000") == 0 and font.index("A") != 0


def test_kerning_moves_pairs_the_font_kerns():
    font = glyphs.font(None)
    assert font.kerning(font.index("A"), font.index("V")) < 0
    assert font.kerning(font.index("H"), font.index("H")) == 0


def test_labels_share_one_atlas_texture(draw):
    from tessor.primitives import labels

    draw(tessor.text("one", (0, 0, 5)), tessor.text("two", (0, 1, 5)))
    textures = len(labels._TEXTURES)
    draw(tessor.text("three \u00e9\u00e8", (0, -1, 5), space="world"))
    assert len(labels._TEXTURES) == textures


def test_signed_distance_field_is_half_at_the_outline():
    coverage = np.zeros((20, 20), dtype=np.uint8)
    coverage[5:15, 5:15] = 255
    field = glyphs.signed_distance(coverage, spread=4)
    assert field.shape == (30, 30)
    assert field[15, 15] == 255 and field[0, 0] == 0
    # Texel centres half a texel inside and outside the square's edge.
    assert field[15, 10] > 128 > field[15, 9]


POINTS = [(0, 0, 0), (1, 0, 0)]


@pytest.mark.parametrize("make, error, message", [
    (lambda: tessor.points(POINTS, shape="circle"), ValueError,
     "points(): shape must be one of 'disc', 'square', 'sphere', not 'circle'"),
    (lambda: tessor.points(POINTS, size_space="pixels"), ValueError,
     "points(): size_space must be one of 'screen', 'world', not 'pixels'"),
    (lambda: tessor.points([(0, 0)], size=3), ValueError, "points(): positions must have shape (N, 3), got shape (1, 2)"),
    (lambda: tessor.points(POINTS, sizes=[1, 2, 3]), ValueError, "points(): sizes must have shape (2,), got shape (3,)"),
    (lambda: tessor.points(POINTS, sizes=[1, 0]), ValueError, "points(): sizes must be positive finite numbers"),
    (lambda: tessor.points(POINTS, colors=[(1, 0)] * 2), ValueError,
     "points(): colors must have shape (2, 3) or (2, 4), got shape (2, 2)"),
    (lambda: tessor.points(POINTS, colors=[(1, 0, 0), (0, 0, 1, 1)]), ValueError,
     "points(): colors must be an array of rows of equal length"),
    (lambda: tessor.points(POINTS, size="4"), TypeError, "points(): size must be a number, not str"),
    (lambda: tessor.points("points"), TypeError, "points(): positions must be numbers, not str"),
    (lambda: tessor.lines(POINTS, width=0), ValueError, "lines(): width must be a positive finite number, not 0"),
    (lambda: tessor.lines(POINTS, color=(1, 0)), ValueError,
     "lines(): color must be (r, g, b) or (r, g, b, a), got shape (2,)"),
    (lambda: tessor.lines(POINTS + [(2, 0, 0)], strip=False), ValueError,
     "lines(): with strip=False points come in pairs, got 3 points"),
    (lambda: tessor.lines(np.zeros((2, 3, 1))), ValueError, "lines(): points must have shape (N, 3), got shape (2, 3, 1)"),
    (lambda: tessor.lines(POINTS, strip=1), TypeError, "lines(): strip must be True or False, not int"),
    (lambda: tessor.text("a", (0, 0, 0), anchor="center"), ValueError,
     "text(): anchor must be one of 'top-left', 'top-center', 'top-right', 'middle-left', 'middle-center', "
     "'middle-right', 'bottom-left', 'bottom-center', 'bottom-right', not 'center'"),
    (lambda: tessor.text("a", (0, 0, 0), space="pixels"), ValueError,
     "text(): space must be one of 'screen', 'world', not 'pixels'"),
    (lambda: tessor.text(5, (0, 0, 0)), TypeError, "text(): text must be a str, not int"),
    (lambda: tessor.text("a", (0, 0)), ValueError, "text(): position must be three numbers (x, y, z), got shape (2,)"),
    (lambda: tessor.text("a", (0, 0, 0), size=-1), ValueError, "text(): size must be a positive finite number, not -1"),
    (lambda: tessor.text("a", (0, 0, 0), font=3), TypeError, "text(): font must be a path to a font file or None, not int"),
])
def test_bad_arguments_are_refused_with_the_problem_named(view, make, error, message):
    view.context.make_current()
    with pytest.raises(error) as raised:
        make()
    assert str(raised.value) == message


def test_a_font_file_that_is_missing_or_not_a_font_is_refused(view, tmp_path):
    view.context.make_current()
    with pytest.raises(ValueError, match="does not exist"):
        tessor.text("a", (0, 0, 0), font=tmp_path / "none.ttf")
    (tmp_path / "bad.ttf").write_bytes(b"not a font")
    with pytest.raises(ValueError, match="cannot be read as a font"):
        tessor.text("a", (0, 0, 0), font=str(tmp_path / "bad.ttf"))


def test_a_texture_takes_a_new_image_in_place(view):
    from tessor import Texture

    view.context.make_current()
    texture = Texture(np.zeros((4, 8), dtype=np.uint8))
    texture.replace(np.full((16, 2), 9, dtype=np.uint8))
    assert (texture.width, texture.height, texture.channels) == (2, 16, 1)
    with pytest.raises(ValueError, match="the texture's 1 channel"):
        texture.replace(np.zeros((4, 4, 3), dtype=np.uint8))
    with pytest.raises(TypeError, match="uint8 or float32"):
        texture.replace(np.zeros((4, 4), dtype=np.int64))
    assert (texture.width, texture.height) == (2, 16)
