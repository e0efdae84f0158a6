"""Normals load_mesh works out for a mesh file that has none: area-weighted,
split where the file's faces share no vertex, the same with scipy importable
as without it, and without a word on stderr either way."""

import numpy as np
import pytest

from helpers import CUBE_SIDES, cube_mesh, program_report, write_obj

# The split cube of helpers.CUBE_SIDES, and beside it a pyramid whose four
# slanted triangles share the apex and the base's corners.
PYRAMID = [(3, 0, 0), (5, 0, 0), (5, 0, 2), (3, 0, 2), (4, 3, 1)]
PYRAMID_FACES = [(4, 1, 0), (4, 2, 1), (4, 3, 2), (4, 0, 3)]


def mesh():
    positions, faces = cube_mesh()
    faces += [tuple(24 + i for i in face) for face in PYRAMID_FACES]
    return np.concatenate([positions, np.array(PYRAMID, dtype=np.float64)]), faces


def expected_normals(positions, faces):
    """Each vertex's normal summed triangle by triangle: the cross product of
    two edges is the face's normal times twice its area."""
    sums = np.zeros_like(positions)
    for face in faces:
        a, b, c = positions[list(face)]
        for vertex in face:
            sums[vertex] += np.cross(b - a, c - a)
    return sums / np.linalg.norm(sums, axis=1, keepdims=True)


@pytest.fixture(scope="module")
def obj_file(tmp_path_factory):
    return write_obj(tmp_path_factory.mktemp("normals") / "shapes.obj", *mesh())


@pytest.mark.parametrize("scipy", ["with-scipy", "hide-scipy"])
def test_normals_are_area_weighted_and_split_where_faces_share_no_vertex(obj_file, scipy):
    [normals] = program_report("mesh_normals", scipy, obj_file, quiet=True, timeout=300)
    normals = np.array(normals)
    positions, faces = mesh()
    assert normals.shape == positions.shape
    # Each side of the cube keeps its own normal at its own corners.
    assert np.array_equal(normals[:24], np.repeat([normal for normal, _ in CUBE_SIDES], 4, axis=0))
    assert np.allclose(normals, expected_normals(positions, faces), atol=1e-6)
    # The pyramid's apex points straight up: the four sides' normals cancel but for y.
    assert np.allclose(normals[28], (0, 1, 0), atol=1e-6)
