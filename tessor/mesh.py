"""Mesh files: `load_mesh(source)` reads OBJ, PLY, STL and glTF/GLB through
trimesh (an optional dependency: the `mesh` extra) into `tspy.Object`s.

Each mesh becomes one object: positions (the buffer's own), normals (the file's, or
worked out area-weighted where it has none) at location 7, triangles as the index
list, each array copied once into a GL buffer of its own; texture
coordinates, where the mesh has them, at location 1. A glTF scene gives one
object per mesh node, with the node's world transform as its model matrix.

A glTF material (a primitive of a glTF/GLB file, or a trimesh mesh with a
`PBRMaterial`) gives the object `tessor.pbr_program()` with every factor and
texture the material has: base colour (factor and sRGB texture), metallic
and roughness (factors and their texture), normal, occlusion and emissive
(factor and sRGB texture); `doubleSided: false` culls back faces; alpha mode
"OPAQUE" writes alpha 1, "MASK" discards under `alphaCutoff` (0.5 when the
file gives none) and writes alpha 1 where it draws, "BLEND" blends the
object (`Object.set_blending("blend")`).

Anything else is drawn with `tessor.lit_program()`: colour from the file's
per-vertex colours where it has them (RGBA at location 2), else from its
material's colour and texture (an OBJ material's), else `DEFAULT_COLOR`,
the same light grey whatever the format.
"""

import os
from typing import Any, List, Optional, Tuple, Union

import numpy as np

import tspy
from tessor.materials.lit import LIT_FRAGMENT_SOURCE, LIT_VERTEX_SOURCE, set_defaults
from tessor.materials.pbr import PBR_FRAGMENT_SOURCE, PBR_VERTEX_SOURCE, set_pbr_defaults
from tessor.materials.program import ShaderCache, set_uniforms
from tessor.materials.shader_source import NORMAL_ARRAY_LOCATION, RGBA_LOCATION, TEXCOORD_LOCATION
from tessor._normals import vertex_normals
from tessor._checks import optional_module

# The colour of a mesh whose file gives none, whatever the format.
DEFAULT_COLOR: Tuple[float, float, float] = (0.8, 0.8, 0.8)


class MeshError(ValueError):
    """A mesh file that cannot be read or holds nothing drawable; the message
    names the file and the reason."""


def _trimesh() -> Any:
    return optional_module("trimesh", "tessor.load_mesh", "trimesh", "mesh")


def _floats(color: Any, count: int) -> Optional[Tuple[float, ...]]:
    """A colour or factor as trimesh keeps it (uint8, or floats 0..1) as `count` floats, or None."""
    if color is None:
        return None
    c = np.asarray(color, dtype=np.float64).reshape(-1)
    if np.asarray(color).dtype.kind in "ui" or c.max(initial=0.0) > 1.0:
        c = c / 255.0
    if len(c) < count:
        if len(c) < 3:
            return None
        c = np.concatenate([c, np.ones(count - len(c))])
    return tuple(float(x) for x in c[:count])


def _image(material: Any, *attributes: str) -> Optional[np.ndarray]:
    """The first of the material's images named as (H, W, 4) uint8, first row the top, or None."""
    for attribute in attributes:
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
        value = _floats(getattr(material, attribute, None), 3)
        if value is not None:
            return (value[0], value[1], value[2])
    return DEFAULT_COLOR


def _texture(image: np.ndarray, srgb: bool = False) -> Any:
    from tessor._native import Texture

    return Texture(image, srgb=srgb)


# glTF's textures: (trimesh's attribute, the program's sampler, sRGB colour).
PBR_TEXTURES = (("metallicRoughnessTexture", "metallic_roughness_texture", False),
                ("normalTexture", "normal_texture", False),
                ("occlusionTexture", "occlusion_texture", False),
                ("emissiveTexture", "emissive_texture", True))


def _pbr_material(obj: tspy.Object, material: Any, has_uv: bool) -> None:
    """Gives `obj` (drawn with a physically based program) the glTF material's factors, textures and modes."""
    program = obj.shader_prog()
    base = _floats(getattr(material, "baseColorFactor", None), 4) or (1.0, 1.0, 1.0, 1.0)
    emissive = _floats(getattr(material, "emissiveFactor", None), 3) or (0.0, 0.0, 0.0)
    metallic, roughness = getattr(material, "metallicFactor", None), getattr(material, "roughnessFactor", None)
    values = {"color_source": 0, "base_color": np.array([base], dtype=np.float32),
              "emissive": tspy.Vec3(*emissive),
              # glTF's defaults: a factor the file leaves out is 1.
              "metallic": 1.0 if metallic is None else float(metallic),
              "roughness": 1.0 if roughness is None else float(roughness)}
    if has_uv:
        image = _image(material, "baseColorTexture")
        if image is not None:
            obj.set_texture("base_texture", _texture(image, srgb=True))
            values["use_texture"] = 1
        for attribute, sampler, srgb in PBR_TEXTURES:
            image = _image(material, attribute)
            if image is not None:
                obj.set_texture(sampler, _texture(image, srgb=srgb))
                values[f"use_{sampler}"] = 1
    mode = str(getattr(material, "alphaMode", None) or "OPAQUE").upper()
    if mode == "MASK":  # fully opaque or not drawn at all
        cutoff = getattr(material, "alphaCutoff", None)
        values["alpha_cutoff"] = 0.5 if cutoff is None else float(cutoff)
    if mode == "BLEND":
        obj.set_blending("blend")
    else:
        values["opaque"] = 1
    if not getattr(material, "doubleSided", False):
        obj.set_culling("back")
    set_uniforms(program, **values)


def _lit_material(obj: tspy.Object, visual: Any, kind: Any, has_uv: bool) -> None:
    """Gives `obj` (drawn with a lit program) the file's colours: per vertex, or its material's colour and texture."""
    program, buffer = obj.shader_prog(), obj.buffer()
    if kind in ("vertex", "face"):
        buffer.set_attribute(RGBA_LOCATION, np.ascontiguousarray(visual.vertex_colors, dtype=np.float32) / 255.0)
        set_uniforms(program, color_source=2)
        return
    color = DEFAULT_COLOR
    image = None
    if kind == "texture":
        material = getattr(visual, "material", None)
        color = _material_color(material)
        image = _image(material, "baseColorTexture", "image") if has_uv else None
        if image is not None and getattr(material, "baseColorFactor", None) is None:
            # The texture alone gives the colour: trimesh's stand-in grey would darken it.
            color = (1.0, 1.0, 1.0)
    set_uniforms(program, color_source=0, base_color=np.array([(*color, 1.0)], dtype=np.float32))
    if image is not None:
        obj.set_texture("base_texture", _texture(image))
        set_uniforms(program, use_texture=1)


def _object(mesh: Any, transform: np.ndarray, shaders: ShaderCache) -> tspy.Object:
    positions = np.ascontiguousarray(mesh.vertices, dtype=np.float32)
    normals = np.ascontiguousarray(vertex_normals(mesh), dtype=np.float32)
    indices = np.ascontiguousarray(mesh.faces, dtype=np.uint32).reshape(-1)
    visual: Any = getattr(mesh, "visual", None)
    kind = getattr(visual, "kind", None)
    material = getattr(visual, "material", None) if kind == "texture" else None
    uv = getattr(visual, "uv", None) if kind == "texture" else None
    has_uv = uv is not None and len(uv) == len(positions)
    from trimesh.visual.material import PBRMaterial

    gltf = isinstance(material, PBRMaterial)

    # Each array in a GL buffer of its own, copied once: no interleaving pass.
    buffer = tspy.Buffer(positions)
    buffer.set_attribute(NORMAL_ARRAY_LOCATION, normals)
    buffer.add_index_buffer(indices)
    if has_uv:
        # The first row of an image is its top (as tessor's pictures), where
        # texture coordinates put v = 1.
        buffer.set_attribute(TEXCOORD_LOCATION, np.ascontiguousarray(uv, dtype=np.float32))
    if gltf:
        program = shaders.link(PBR_VERTEX_SOURCE, PBR_FRAGMENT_SOURCE)
        set_pbr_defaults(program)
    else:
        program = shaders.link(LIT_VERTEX_SOURCE, LIT_FRAGMENT_SOURCE)
        set_defaults(program)
    obj = tspy.Object(buffer, program)
    obj.set_drawing_style(tspy.Object.DrawingStyle.DS_triangles)
    if gltf:
        _pbr_material(obj, material, has_uv)
    else:
        _lit_material(obj, visual, kind, has_uv)
    obj.set_model_matrix(np.ascontiguousarray(transform, dtype=np.float32))
    return obj


def load_mesh(source: Union[str, "os.PathLike[str]", Any]) -> List[tspy.Object]:
    """The meshes of a file (a path) or of a trimesh object (`Trimesh` or
    `Scene`) as `tspy.Object`s (see the module's docstring for their
    programs), one per mesh (per mesh node of a scene).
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
    shaders = ShaderCache()
    return [_object(mesh, transform, shaders) for mesh, transform in meshes]
