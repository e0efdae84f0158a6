"""Mesh files: `load_mesh(source)` reads OBJ, PLY, STL and glTF/GLB through
trimesh (an optional dependency: the `mesh` extra) into `tspy.Object`s drawn
with `tessor.lit_program()`.

Each mesh becomes one object: positions (the buffer's own), normals (the file's, or
worked out area-weighted where it has none) at location 7, triangles as the index
list, each array copied once into a GL buffer of its own. Colour comes from
the file's per-vertex colours where it has them (RGBA at location 2), else
from the material's base colour (the program's `base_color`); where the mesh
has texture coordinates they go to location 1, and the material's base-colour
texture (glTF's baseColorTexture, or the image of an OBJ material) becomes a
`tessor.Texture` on the program's `base_texture`. A glTF scene gives one
object per mesh node, with the node's world transform as its model matrix.
"""

import os
from typing import Any, List, Optional, Tuple, Union

import numpy as np

import tspy
from tessor._normals import vertex_normals
from tessor.lit import (LIT_FRAGMENT_SOURCE, LIT_VERTEX_SOURCE, NORMAL_ARRAY_LOCATION, RGBA_LOCATION, TEXCOORD_LOCATION,
                        set_defaults, set_uniforms)

# The colour of a mesh whose file gives none.
DEFAULT_COLOR: Tuple[float, float, float] = (0.8, 0.8, 0.8)


class MeshError(ValueError):
    """A mesh file that cannot be read or holds nothing drawable; the message
    names the file and the reason."""


def _trimesh() -> Any:
    try:
        import trimesh
    except ImportError as error:
        raise ImportError("tessor.load_mesh needs trimesh, an optional dependency of tessor: "
                          "pip install trimesh (or pip install 'tessor[mesh]')") from error
    return trimesh


def _rgb(color: Any) -> Tuple[float, float, float]:
    """A colour as trimesh keeps it (uint8 RGBA, or floats) as three floats 0..1."""
    c = np.asarray(color, dtype=np.float64).reshape(-1)
    if np.asarray(color).dtype.kind in "ui" or c.max(initial=0.0) > 1.0:
        c = c / 255.0
    return (float(c[0]), float(c[1]), float(c[2])) if len(c) >= 3 else DEFAULT_COLOR


def _material_image(material: Any) -> Optional[np.ndarray]:
    """The material's base-colour image as (H, W, 4) uint8, first row the top, or None."""
    for attribute in ("baseColorTexture", "image"):
        image = getattr(material, attribute, None)
        if image is not None:
            if hasattr(image, "convert"):  # a PIL image, as trimesh keeps them
                image = image.convert("RGBA")
            pixels = np.asarray(image)
            if pixels.dtype == np.uint8 and pixels.ndim in (2, 3) and pixels.size > 0:
                return np.ascontiguousarray(pixels)
    return None


def _material_color(material: Any) -> Tuple[float, float, float]:
    for attribute in ("baseColorFactor", "main_color", "diffuse"):
        value = getattr(material, attribute, None)
        if value is not None:
            return _rgb(value)
    return DEFAULT_COLOR


class _Programs:
    """Links one lit program per object from shaders compiled once per load."""

    def __init__(self) -> None:
        Shader, Kind = tspy.Shader, tspy.Shader.ShaderType
        self.vertex = Shader(LIT_VERTEX_SOURCE, Kind.VERTEX)
        self.fragment = Shader(LIT_FRAGMENT_SOURCE, Kind.FRAGMENT)

    def make(self) -> tspy.ShaderProg:
        program = tspy.ShaderProg(vertex_shader=self.vertex, fragment_shader=self.fragment)
        set_defaults(program)
        return program


def _object(mesh: Any, transform: np.ndarray, programs: _Programs) -> tspy.Object:
    positions = np.ascontiguousarray(mesh.vertices, dtype=np.float32)
    normals = np.ascontiguousarray(vertex_normals(mesh), dtype=np.float32)
    indices = np.ascontiguousarray(mesh.faces, dtype=np.uint32).reshape(-1)
    visual: Any = getattr(mesh, "visual", None)
    kind = getattr(visual, "kind", None)
    color = DEFAULT_COLOR
    rgba = None
    uv = None
    image = None
    if kind == "texture":
        color = _material_color(getattr(visual, "material", None))
        if visual.uv is not None and len(visual.uv) == len(positions):
            uv = np.ascontiguousarray(visual.uv, dtype=np.float32)
            image = _material_image(getattr(visual, "material", None))
            if image is not None and getattr(visual.material, "baseColorFactor", None) is None:
                # The texture alone gives the colour: trimesh's stand-in grey would darken it.
                color = (1.0, 1.0, 1.0)
    elif kind in ("vertex", "face"):
        rgba = np.ascontiguousarray(visual.vertex_colors, dtype=np.float32) / 255.0

    # Each array in a GL buffer of its own, copied once: no interleaving pass.
    buffer = tspy.Buffer(positions)
    buffer.set_attribute(NORMAL_ARRAY_LOCATION, normals)
    buffer.add_index_buffer(indices)
    program = programs.make()
    if rgba is not None:
        buffer.set_attribute(RGBA_LOCATION, rgba)
        set_uniforms(program, color_source=2)
    else:
        set_uniforms(program, color_source=0, base_color=np.array([(*color, 1.0)], dtype=np.float32))
    if uv is not None:
        # The first row of an image is its top (as tessor's pictures), where
        # texture coordinates put v = 1.
        buffer.set_attribute(TEXCOORD_LOCATION, uv)
    obj = tspy.Object(buffer, program)
    obj.set_drawing_style(tspy.Object.DrawingStyle.DS_triangles)
    if image is not None:
        from tessor._native import Texture

        obj.set_texture("base_texture", Texture(image))
        set_uniforms(program, use_texture=1)
    matrix = np.ascontiguousarray(transform, dtype=np.float32)
    obj.set_model_matrix(matrix)
    set_uniforms(program, model=matrix)
    return obj


def load_mesh(source: Union[str, "os.PathLike[str]", Any]) -> List[tspy.Object]:
    """The meshes of a file (a path) or of a trimesh object (`Trimesh` or
    `Scene`) as lit `tspy.Object`s, one per mesh (per mesh node of a scene).
    Needs an `Engine` made with a context current. Raises MeshError naming the
    file and the reason for a file that cannot be read or holds no triangles."""
    trimesh = _trimesh()
    if isinstance(source, (str, os.PathLike)):
        name = os.fspath(source)
        try:
            # The vertices as the file has them, so that normals worked out
            # here stay split where its faces share no vertex. STL shares
            # none by its format: there trimesh merges equal positions.
            loaded = trimesh.load(name, force="scene", process=name.lower().endswith(".stl"))
        except Exception as error:  # trimesh raises many kinds; the caller gets one
            reason = str(error) or type(error).__name__
            raise MeshError(f"cannot load mesh file {name!r}: {reason}") from error
    elif isinstance(source, (trimesh.Trimesh, trimesh.Scene)):
        name = f"<{type(source).__name__}>"
        loaded = source if isinstance(source, trimesh.Scene) else trimesh.Scene(source)
    else:
        raise TypeError(f"load_mesh(): source must be a path or a trimesh Trimesh or Scene, "
                        f"got {type(source).__name__}")

    meshes = []
    for node in loaded.graph.nodes_geometry:
        transform, geometry_name = loaded.graph[node]
        geometry = loaded.geometry.get(geometry_name)
        if isinstance(geometry, trimesh.Trimesh) and len(geometry.faces) > 0:
            meshes.append((geometry, np.asarray(transform, dtype=np.float64)))
    if not meshes:
        raise MeshError(f"cannot load mesh file {name!r}: it holds no triangle mesh")
    programs = _Programs()
    return [_object(mesh, transform, programs) for mesh, transform in meshes]
