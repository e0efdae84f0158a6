"""Vertex normals of a mesh file that has none, worked out with numpy alone.

trimesh works out missing normals with scipy's sparse matrices and, where
scipy is missing, falls back to a loop that takes half a minute on a mesh of
35,000 vertices and logs a traceback on each try; tessor asks trimesh only for
the normals a file holds.
"""

from typing import Any

import numpy as np


def area_weighted_normals(positions: np.ndarray, faces: np.ndarray) -> np.ndarray:
    """(N, 3) float64 unit normals of the N `positions`: each the sum of the
    normals of the triangles `faces` (M, 3) that use it, weighted by their
    areas. Only triangles that share a vertex smooth it, so where the faces
    share no vertex the normals stay split. A vertex that no triangle of
    non-zero area uses gets (0, 0, 0)."""
    positions = np.asarray(positions, dtype=np.float64)
    faces = np.asarray(faces, dtype=np.intp)
    corners = positions[faces]
    # The cross product's length is twice the triangle's area: the weight itself.
    weighted = np.cross(corners[:, 1] - corners[:, 0], corners[:, 2] - corners[:, 0])
    users = faces.reshape(-1)
    sums = np.stack([np.bincount(users, weights=np.repeat(weighted[:, axis], 3), minlength=len(positions))
                     for axis in range(3)], axis=1)
    lengths = np.linalg.norm(sums, axis=1, keepdims=True)
    normals: np.ndarray = np.divide(sums, lengths, out=np.zeros_like(sums), where=lengths > 0)
    return normals


def vertex_normals(mesh: Any) -> np.ndarray:
    """The normals of a trimesh `Trimesh`: the file's own where it has them
    (kept in the mesh's cache, where trimesh puts normals it was given), else
    area_weighted_normals of its vertices and faces."""
    cache = getattr(mesh, "_cache", None)
    if cache is not None and "vertex_normals" in cache:
        given = np.asarray(mesh.vertex_normals)
        if given.shape == np.shape(mesh.vertices):
            return given
    return area_weighted_normals(mesh.vertices, mesh.faces)
