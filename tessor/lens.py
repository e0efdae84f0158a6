"""Framing: `frame(camera, objects)` points a camera at a set of objects and
moves it back until they fill the picture, whatever their size and place."""

import math
import weakref
from typing import Iterable, Optional, Tuple

import numpy as np
import numpy.typing as npt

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


def lens_of(camera: tspy.Camera) -> Tuple[bool, float]:
    """(perspective, tan of half the vertical opening or the view height) from
    the camera's projection, which every lens, the fixed one too, defines."""
    projection = np.asarray(camera.projection_matrix(), dtype=np.float64)
    perspective = projection[3, 2] == -1.0
    return bool(perspective), float(1.0 / projection[1, 1] if perspective else 2.0 / projection[1, 1])


def depth_range(camera: tspy.Camera) -> Tuple[float, float]:
    """(near, far) of the camera's lens, read from its projection."""
    m = np.asarray(camera.projection_matrix(), dtype=np.float64)
    if m[3, 2] == -1.0:
        return float(m[2, 3] / (m[2, 2] - 1.0)), float(m[2, 3] / (m[2, 2] + 1.0))
    return float((m[2, 3] + 1.0) / m[2, 2]), float((m[2, 3] - 1.0) / m[2, 2])


def view_axes(position: "npt.ArrayLike", look_at: "npt.ArrayLike",
              up: "npt.ArrayLike") -> Tuple[np.ndarray, np.ndarray, np.ndarray]:
    """(right, up, forward) unit vectors of a view, as its view matrix makes them."""
    forward = np.subtract(look_at, position).astype(np.float64)
    side = np.cross(forward, np.asarray(up, dtype=np.float64))
    forward /= np.linalg.norm(forward)
    side /= np.linalg.norm(side)
    return side, np.cross(side, forward), forward


# The sphere each camera was last framed around (centre, radius), for as long
# as the camera's Python object lives: the camera controls refit near and far
# from it after each move.
_spheres: "weakref.WeakKeyDictionary[tspy.Camera, Tuple[Tuple[float, float, float], float]]" = \
    weakref.WeakKeyDictionary()

# How far near and far stand off the sphere (a share of its radius), and the
# least near plane as a share of far (the depth buffer's precision).
_DEPTH_MARGIN = 0.02
_NEAREST_SHARE = 1e-3


def bounding_sphere(camera: tspy.Camera) -> Optional[Tuple[Tuple[float, float, float], float]]:
    """The sphere (centre, radius) `frame` last fitted `camera` around, or None."""
    return _spheres.get(camera)


def fit_depth(camera: tspy.Camera) -> bool:
    """Sets near and far of a camera that `frame` fitted so that they enclose
    the bounding sphere it was fitted around, from where the camera stands
    now; returns False (and changes nothing) for a camera never framed.

    Seen from outside the sphere nothing inside it is clipped, whatever the
    direction; from inside it, near stays at a thousandth of far."""
    sphere = _spheres.get(camera)
    if sphere is None:
        return False
    centre, radius = sphere
    distance = math.dist(_xyz(camera.pos()), centre)
    perspective, scale = lens_of(camera)
    near, far = _sphere_depths(distance, radius, perspective)
    if perspective:
        camera.set_perspective(math.degrees(2.0 * math.atan(scale)), near, far)
    else:
        camera.set_orthographic(scale, near, far)
    return True


def _sphere_depths(distance: float, radius: float, perspective: bool) -> Tuple[float, float]:
    reach = radius * (1.0 + _DEPTH_MARGIN) + 1e-6 * max(distance, radius, 1e-30)
    far = distance + reach
    near = distance - reach
    if perspective:
        near = max(near, far * _NEAREST_SHARE)
    return near, far


def frame(camera: tspy.Camera, objects: Iterable[tspy.Object]) -> None:
    """Moves `camera` so that `objects` fill its view, and sets near and far to
    enclose them from any direction.

    The camera keeps the direction it looks in (from its position to its
    look-at point) and its up vector: it aims so that the objects sit in the
    middle of the picture and stands back along that direction until every
    vertex lies inside the view, the objects filling `FILL` of the picture's
    height or width, whichever limits them at the camera's width and height
    (which every host sets at once when its picture changes size). A
    perspective lens keeps its field of view (a camera never given a lens gets
    a perspective one with its fixed opening); an orthographic lens gets the
    view height that fits. Near and far enclose the sphere around the new
    look-at point that holds every vertex, so that orbiting around that point
    or coming closer (until the camera reaches the sphere) never clips; the
    sphere is kept for `fit_depth`, which the camera controls call after each
    move. Raises ValueError when the objects have no vertices, or when the
    camera's direction or up vector is degenerate.
    """
    points = world_positions(list(objects))
    if len(points) == 0:
        raise ValueError("frame(): the objects have no vertices to frame")
    position = np.array(_xyz(camera.pos()))
    look_at = np.array(_xyz(camera.look_at()))
    up = np.array(_xyz(camera.up()))
    forward = look_at - position
    if not (np.isfinite(np.cross(forward, up)).all() and np.linalg.norm(forward) > 0
            and np.linalg.norm(np.cross(forward, up)) > 0):
        raise ValueError("frame(): the camera's direction and up vector must be finite, non-zero and not parallel")
    side, true_up, forward = view_axes(position, look_at, up)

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
    perspective, scale = lens_of(camera)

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
    else:
        # Parallel rays: centring the bounds centres the picture.
        height = max(float(np.max(np.abs(y))), float(np.max(np.abs(x))) / aspect) * 2.0 / FILL
        if height <= 0.0:
            height = size
        distance = -float(z.min()) + size

    radius = max(float(np.max(np.linalg.norm(points - centre, axis=1))), size * 1e-3)
    near, far = _sphere_depths(distance, radius, perspective)
    if perspective:
        camera.set_perspective(math.degrees(2.0 * math.atan(scale)), near, far)
    else:
        camera.set_orthographic(height, near, far)
    eye = centre - forward * distance
    camera.pos(tspy.Vec3(*eye))
    camera.look_at(tspy.Vec3(*centre))
    _spheres[camera] = (tuple(float(c) for c in centre), radius)  # type: ignore[assignment]


def _xyz(v: tspy.Vec3) -> Tuple[float, float, float]:
    return (v.x, v.y, v.z)
