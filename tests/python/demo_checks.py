"""What the demo scene must show, derived from the scene's own geometry and the
camera formula: colours at the pixels where known 3D points project; and
where the mouse gestures of the window drivers must take its camera."""

import numpy as np

import tessor.demo_scene as demo
from helpers import mvp
from render_helpers import project, rgb8

DEMO_CAMERA = (demo.CAMERA_POSITION, demo.CAMERA_LOOK_AT, demo.CAMERA_UP)


def _unit(v):
    v = np.asarray(v, dtype=np.float64)
    return v / np.linalg.norm(v)


def samples():
    """(name, 3D point, colour, exact, tolerance) — exact samples must hit the
    pixel that contains the point, thin ones (lines, points) one of its
    neighbours; each channel within the tolerance. Shaded surfaces have the
    colour the demo's lighting gives their normal: the floor's and the box's
    faces are flat; the sphere is a mesh of facets, so its normal where the
    camera looks at its centre is only near the true one."""
    line_y = demo.FLOOR_Y + demo.LINE_HEIGHT
    to_camera = _unit(np.subtract(demo.CAMERA_POSITION, demo.SPHERE_CENTER))
    return [
        ("sphere centre", demo.SPHERE_CENTER, demo.shade(demo.SPHERE_COLOR, to_camera), True, 10),
        ("box centre", demo.BOX_CENTER, demo.shade(demo.BOX_COLOR, (0, 0, -1)), True, 2),
        ("box top", np.add(demo.BOX_CENTER, (0, demo.BOX_HALF, 0.3)), demo.shade(demo.BOX_COLOR, (0, 1, 0)), True, 2),
        ("flag centroid", tuple(np.mean(demo.FLAG, axis=0)), demo.TINT, True, 1),
        ("floor right front", (-2.2, demo.FLOOR_Y, 0.0), demo.shade(demo.FLOOR_COLOR, (0, 1, 0)), True, 2),
        ("floor left front", (2.2, demo.FLOOR_Y, 0.0), demo.shade(demo.FLOOR_COLOR, (0, 1, 0)), True, 2),
        # Near the middle, where a narrow (portrait) picture still shows them.
        ("box face towards the knot", (0.5, 0.3, 0.6), demo.shade(demo.BOX_COLOR, (-1, 0, 0)), True, 2),
        ("floor middle", (0.3, demo.FLOOR_Y, 0.5), demo.shade(demo.FLOOR_COLOR, (0, 1, 0)), True, 2),
        ("flag low middle", (0.0, 1.0, 2.6), demo.TINT, True, 1),
        # Three pixels wide: the pixel on the line is covered whole.
        ("cross line", (-2.2, line_y, 1.0), demo.LINE_COLOR, True, 2),
        ("cross line middle", (0.3, line_y, 1.0), demo.LINE_COLOR, True, 2),
        ("depth line", (0.0, line_y, 0.0), demo.LINE_COLOR, True, 2),
        ("depth line near", (0.0, line_y, 0.5), demo.LINE_COLOR, True, 2),
        # Each point is a disc in its full colour over the middle.
        ("a point", demo.POINTS[2], demo.POINTS_COLOR, False, 12),
        ("another point", demo.POINTS[13], demo.POINTS_COLOR, False, 12),
    ]


def mismatches(image, position, look_at, up):
    """Checks an RGB picture (top row first) against the scene seen from this
    camera; returns a list of failures as text (empty when all is right)."""
    height, width = image.shape[:2]
    matrix = mvp(position, look_at, up, width, height)
    failures = []
    checked = 0

    def at(x, y):
        return tuple(int(c) for c in image[height - 1 - y, x, :3])

    for name, point, color, exact, tolerance in samples():
        x, y = (int(np.floor(c)) for c in project(matrix, point, width, height))
        if not (2 <= x < width - 2 and 2 <= y < height - 2):
            continue  # out of the picture from this camera
        checked += 1
        wanted = rgb8(color)
        around = [at(x + dx, y + dy) for dx in (-1, 0, 1) for dy in (-1, 0, 1)]
        found = [at(x, y)] if exact else around
        if not any(all(abs(a - b) <= tolerance for a, b in zip(c, wanted)) for c in found):
            failures.append(f"{name}: pixel ({x}, {y}) is {at(x, y)}, expected {wanted} ± {tolerance}")
    corner = at(1, height - 2)
    if corner != rgb8(demo.BACKGROUND):
        failures.append(f"top left corner is {corner}, expected the background {rgb8(demo.BACKGROUND)}")
    if checked < 6:
        failures.append(f"only {checked} known points are in the picture")
    return failures


# Where the camera control must take the demo camera on the drivers' input
# (window_driver and qt_driver send the same gestures): a left drag of 300 px
# turns 0.001 rad per pixel about the up vector around the look-at point; a
# right drag of 60 px to the left moves the camera 60 pixels' worth at the look-at
# point's depth against the cursor; 4 wheel notches each take 0.1 of the
# distance to the look-at point. The fixed lens opens tan(10 rad) of the distance
# each way; `before` holds the camera's picture height in pixels.

FIXED_LENS_TAN = 1.0 / float(np.float32(1.0) / np.float32(np.tan(np.float32(20.0) * np.float32(0.5))))


def rotate_about(vector, axis, angle):
    """Rodrigues' rotation: right-handed, like the camera's quaternion."""
    axis = np.asarray(axis) / np.linalg.norm(axis)
    vector = np.asarray(vector, dtype=np.float64)
    return (vector * np.cos(angle) + np.cross(axis, vector) * np.sin(angle)
            + axis * (axis @ vector) * (1 - np.cos(angle)))


def expected_orbit(before):
    pos, look_at, up = (np.array(before[k]) for k in ("pos", "look_at", "up"))
    return look_at + rotate_about(pos - look_at, up, 0.001 * 300), look_at


def expected_pan(before):
    pos, look_at, up = (np.array(before[k]) for k in ("pos", "look_at", "up"))
    right = np.cross(look_at - pos, up)
    per_pixel = 2.0 * FIXED_LENS_TAN * np.linalg.norm(look_at - pos) / before["height"]
    offset = 60 * per_pixel * right / np.linalg.norm(right)
    return pos + offset, look_at + offset


def expected_zoom(before):
    pos, look_at = np.array(before["pos"]), np.array(before["look_at"])
    return look_at + (pos - look_at) * 0.9 ** 4, look_at
