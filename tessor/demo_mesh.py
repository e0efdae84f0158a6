"""A mesh the project makes itself: a torus knot, a tube wound three times
round and twice through, with normals, texture coordinates and a striped
texture. The demo saves it as a GLB file and loads it back; the mesh-upload
benchmark times its arrays.

    python3 -m tessor.demo_mesh PATH.glb [RINGS SIDES]

writes the file (it needs trimesh and Pillow: the `mesh` extra).
"""

import sys
from typing import Any, Dict

import numpy as np

# Around the knot, and around the tube: 600 × 60 gives 72,000 triangles.
RINGS = 600
SIDES = 60
KNOT_P, KNOT_Q = 2, 3
TUBE_RADIUS = 0.28
TEXTURE_SIZE = 64


def knot_arrays(rings: int = RINGS, sides: int = SIDES) -> Dict[str, np.ndarray]:
    """positions, normals (N, 3) float32, uv (N, 2) float32 and faces (F, 3)
    uint32 of the knot, about 2.6 units across, centred on the origin. The seams
    repeat their vertices so that texture coordinates run 0..1 without a jump."""
    t = np.linspace(0.0, 2.0 * np.pi, rings + 1)
    radius = 2.0 + np.cos(KNOT_Q * t)
    curve = np.stack([radius * np.cos(KNOT_P * t), radius * np.sin(KNOT_P * t), -np.sin(KNOT_Q * t)], axis=1) * 0.4
    # The tangent by finite differences around the closed curve, and a frame
    # turned from a fixed axis (the knot never runs parallel to it).
    tangent = np.roll(curve[:-1], -1, axis=0) - np.roll(curve[:-1], 1, axis=0)
    tangent = np.concatenate([tangent, tangent[:1]])
    tangent /= np.linalg.norm(tangent, axis=1, keepdims=True)
    side = np.cross(tangent, np.array([0.0, 0.0, 1.0]))
    side /= np.linalg.norm(side, axis=1, keepdims=True)
    up = np.cross(side, tangent)
    angle = np.linspace(0.0, 2.0 * np.pi, sides + 1)
    normals = (np.cos(angle)[None, :, None] * side[:, None, :] + np.sin(angle)[None, :, None] * up[:, None, :])
    positions = curve[:, None, :] + TUBE_RADIUS * normals
    u, v = np.meshgrid(np.linspace(0.0, 1.0, rings + 1), np.linspace(0.0, 1.0, sides + 1), indexing="ij")
    uv = np.stack([u * 8.0, v], axis=-1)

    row = sides + 1
    i, j = np.meshgrid(np.arange(rings), np.arange(sides), indexing="ij")
    a = (i * row + j).reshape(-1)
    b, c, d = a + row, a + row + 1, a + 1
    faces = np.stack([np.stack([a, b, c], axis=1), np.stack([a, c, d], axis=1)], axis=1).reshape(-1, 3)
    return {
        "positions": positions.reshape(-1, 3).astype(np.float32),
        "normals": normals.reshape(-1, 3).astype(np.float32),
        "uv": uv.reshape(-1, 2).astype(np.float32),
        "faces": faces.astype(np.uint32),
    }


def stripes(size: int = TEXTURE_SIZE) -> np.ndarray:
    """A (size, size, 3) uint8 texture: warm and cool bands across, with a thin
    light line between them."""
    y = np.arange(size)
    band = (y // (size // 4)) % 2
    rows = np.where(band[:, None] == 0, [[235, 150, 60]], [[70, 120, 220]]).astype(np.uint8)
    rows[y % (size // 4) == 0] = (250, 245, 230)
    return np.ascontiguousarray(np.repeat(rows[:, None, :], size, axis=1))


def knot_trimesh(rings: int = RINGS, sides: int = SIDES) -> Any:
    """The knot as a textured trimesh.Trimesh (needs trimesh and Pillow)."""
    import trimesh
    from PIL import Image

    arrays = knot_arrays(rings, sides)
    visuals: Any = trimesh.visual  # trimesh has no type annotations
    material = visuals.material.PBRMaterial(baseColorTexture=Image.fromarray(stripes()),
                                            baseColorFactor=[255, 255, 255, 255])
    visual = visuals.TextureVisuals(uv=arrays["uv"], material=material)
    return trimesh.Trimesh(vertices=arrays["positions"], faces=arrays["faces"], vertex_normals=arrays["normals"],
                           visual=visual, process=False)


def save_knot(path: str, rings: int = RINGS, sides: int = SIDES) -> None:
    """Writes the knot to `path`; the suffix chooses the format (.glb keeps the texture)."""
    knot_trimesh(rings, sides).export(path)


if __name__ == "__main__":
    if len(sys.argv) not in (2, 4):
        sys.exit(__doc__)
    save_knot(sys.argv[1], *(int(a) for a in sys.argv[2:]))
