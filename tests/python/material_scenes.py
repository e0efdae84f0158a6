"""Scenes the material tests share: a sphere with its own normals, a floor,
cameras round a point, and a picture of objects seen by one camera."""

import numpy as np
import tspy

from helpers import read_pixels
from render_helpers import V, engine_frame_scene

SIZE = 64


def sphere_arrays(rings=24, sides=48):
    """A unit sphere about the origin: positions (also its normals) and triangles."""
    theta = np.linspace(0.0, np.pi, rings + 1)
    phi = np.linspace(0.0, 2.0 * np.pi, sides + 1)
    t, p = np.meshgrid(theta, phi, indexing="ij")
    positions = np.stack([np.sin(t) * np.cos(p), np.cos(t), np.sin(t) * np.sin(p)], axis=-1).reshape(-1, 3)
    row = sides + 1
    i, j = np.meshgrid(np.arange(rings), np.arange(sides), indexing="ij")
    a = (i * row + j).reshape(-1)
    # Counter-clockwise seen from outside.
    faces = np.stack([np.stack([a, a + 1, a + row], 1), np.stack([a + 1, a + row + 1, a + row], 1)], 1)
    return positions.astype(np.float32), faces.reshape(-1).astype(np.uint32)


def sphere(program, model=None, color=(0.8, 0.8, 0.8)):
    """A unit sphere with normals at location 7, drawn with `program`."""
    positions, indices = sphere_arrays()
    buffer = tspy.Buffer(positions, V(*color))
    buffer.set_attribute(7, positions)
    buffer.add_index_buffer(indices)
    obj = tspy.Object(buffer, program)
    obj.set_drawing_style(tspy.Object.DrawingStyle.DS_triangles)
    if model is not None:
        obj.set_model_matrix(np.ascontiguousarray(model, dtype=np.float32))
    return obj


def quad(program, corners, normal, color=(0.8, 0.8, 0.8), uv=None):
    """Two triangles through four corners (counter-clockwise from the front)."""
    corners = np.asarray(corners, dtype=np.float32)
    buffer = tspy.Buffer(corners, V(*color))
    buffer.set_attribute(7, np.tile(np.asarray(normal, np.float32), (4, 1)))
    if uv is not None:
        buffer.set_attribute(1, np.asarray(uv, dtype=np.float32))
    buffer.add_index_buffer(np.array([0, 1, 2, 0, 2, 3], dtype=np.uint32))
    obj = tspy.Object(buffer, program)
    obj.set_drawing_style(tspy.Object.DrawingStyle.DS_triangles)
    return obj


def look(position, at=(0.0, 0.0, 0.0), up=(0.0, 1.0, 0.0)):
    return tspy.Camera(V(*position), V(*at), V(*up))


def picture(gl, camera, *objects):
    """RGBA rows from the bottom, as ints, of `objects` seen by `camera` on a SIZE × SIZE picture."""
    engine, frame, scene = engine_frame_scene(*objects)
    scene.set_camera(camera)
    engine.resize(SIZE, SIZE)
    engine.redraw()
    return read_pixels(gl).astype(int)


def brightness(pixels):
    return pixels[:, :, :3].sum(axis=2)


def srgb_to_linear(value):
    """8-bit sRGB values as linear floats 0..1."""
    c = np.asarray(value, dtype=np.float64) / 255
    return np.where(c <= 0.04045, c / 12.92, ((c + 0.055) / 1.055) ** 2.4)
