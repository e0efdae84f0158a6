"""Framing: `frame(camera, objects)` points a camera at a set of objects and
moves it back until they fill the picture, whatever their size and place."""

import math
from typing import Iterable, Tuple

import numpy as np

import tspy

# The share of the picture's height (or width, where that is the tighter
# side) the objects fill; the rest is an even border.
FILL = 0.9


def world_positions(objects: Iterable[tspy.Object]) -> np.ndarray:
    """Every vertex of the objects in world space: their buffers' positions,
    read back from the GPU, through their model matrices. An (N, 3) float64 array."""
    parts = []
    for obj in objects:
        if not isinstance(obj, tspy.Object):
            raise TypeError(f"frame(): objects must be tspy.Object, got {type(obj).__name__}")
        local = obj.buffer().read_positions().astype(np.float64)
        if len(local) == 0:
            continue
        model = np.asarray(obj.model_matrix(), dtype=np.float64)
        parts.append(local @ model[:3, :3].T + model[:3, 3])
    if not parts:
        return np.zeros((0, 3))
    points = np.concatenate(parts)
    return points[np.all(np.isfinite(points), axis=1)]


def _lens(camera: tspy.Camera) -> Tuple[bool, float]:
    """(perspective, tan of half the vertical opening or the view height) from
    the camera's projection, which every lens, the fixed one too, defines."""
    projection = np.asarray(camera.projection_matrix(), dtype=np.float64)
    perspective = projection[3, 2] == -1.0
    return bool(perspective), float(1.0 / projection[1, 1] if perspective else 2.0 / projection[1, 1])


def frame(camera: tspy.Camera, objects: Iterable[tspy.Object]) -> None:
    """Moves `camera` so that `objects` fill its view, and sets near and far to
    enclose them.

    The camera keeps the direction it looks in (from its position to its
    look-at point) and its up vector: it aims so that the objects sit in the
    middle of the picture and stands back along that direction until every
    vertex lies inside the view, the objects filling `FILL` of the picture's height or
    width. A perspective lens keeps its field of view (a camera never given a
    lens gets a perspective one with its fixed opening); an orthographic lens
    gets the view height that fits. Raises ValueError when the objects have no
    vertices, or when the camera's direction or up vector is degenerate.
    """
    points = world_positions(list(objects))
    if len(points) == 0:
        raise ValueError("frame(): the objects have no vertices to frame")
    position = np.array(_xyz(camera.pos()))
    forward = np.array(_xyz(camera.look_at())) - position
    up = np.array(_xyz(camera.up()))
    side = np.cross(forward, up)
    if not (np.isfinite(side).all() and np.linalg.norm(forward) > 0 and np.linalg.norm(side) > 0):
        raise ValueError("frame(): the camera's direction and up vector must be finite, non-zero and not parallel")
    forward /= np.linalg.norm(forward)
    side /= np.linalg.norm(side)
    true_up = np.cross(side, forward)

    low, high = points.min(axis=0), points.max(axis=0)
    centre = (low + high) * 0.5
    relative = points - centre
    x, y, z = relative @ side, relative @ true_up, relative @ forward
    # The centre of the bounds as the camera sees them (its own axes).
    middle = np.array([x.max() + x.min(), y.max() + y.min(), z.max() + z.min()]) * 0.5
    centre = centre + side * middle[0] + true_up * middle[1] + forward * middle[2]
    x, y, z = x - middle[0], y - middle[1], z - middle[2]
    size = float(np.max(high - low))
    if size == 0.0:
        size = max(float(np.max(np.abs(centre))), 1.0) * 1e-3  # one point: a small view around it
    aspect = camera.width() / camera.height() if camera.height() > 0 else 1.0
    if not math.isfinite(aspect) or aspect <= 0.0:
        aspect = 1.0
    perspective, scale = _lens(camera)
    margin = 0.01 * size

    if perspective:
        # Every vertex within FILL of the opening: |y| <= FILL t (d + z), likewise
        # x with the aspect. Aimed at the centre of the bounds, the nearer side of
        # the objects looks larger than the farther one: a few steps move the aim
        # sideways until the picture's borders are even.
        aim = np.zeros(3)
        for _ in range(8):
            px, py, pz = x - aim[0], y - aim[1], z - aim[2]
            reach = np.maximum(np.abs(py) / (FILL * scale), np.abs(px) / (FILL * scale * aspect))
            distance = float(np.max(reach - pz))
            depth = distance + pz
            ndc_x, ndc_y = px / (scale * aspect * depth), py / (scale * depth)
            shift_x = (ndc_x.max() + ndc_x.min()) * 0.5
            shift_y = (ndc_y.max() + ndc_y.min()) * 0.5
            if abs(shift_x) < 1e-4 and abs(shift_y) < 1e-4:
                break
            aim[0] += shift_x * scale * aspect * distance
            aim[1] += shift_y * scale * distance
        centre = centre + side * aim[0] + true_up * aim[1]
        z = z - aim[2]
        nearest, farthest = distance + float(z.min()), distance + float(z.max())
        near = nearest - margin
        if near <= farthest * 1e-4:
            near = max(nearest * 0.5, farthest * 1e-4)
        far = farthest + margin
        fov = math.degrees(2.0 * math.atan(scale))
        camera.set_perspective(fov, near, far)
    else:
        # Parallel rays: centring the bounds centres the picture.
        height = max(float(np.max(np.abs(y))), float(np.max(np.abs(x))) / aspect) * 2.0 / FILL
        if height <= 0.0:
            height = size
        distance = -float(z.min()) + size
        camera.set_orthographic(height, distance + float(z.min()) - margin, distance + float(z.max()) + margin)

    eye = centre - forward * distance
    camera.pos(tspy.Vec3(*eye))
    camera.look_at(tspy.Vec3(*centre))


def _xyz(v: tspy.Vec3) -> Tuple[float, float, float]:
    return (v.x, v.y, v.z)
