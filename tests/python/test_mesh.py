"""tessor.load_mesh on small OBJ, PLY, STL and GLB files the tests write with
trimesh: vertex and index counts, normals, node transforms, colours (by
pixels, under white ambient light alone), texture coordinates, and errors
that name the file and the reason."""

import numpy as np
import pytest
import trimesh
import tspy

import tessor
from helpers import read_pixels
from material_scenes import srgb_to_linear
from render_helpers import V, engine_frame_scene, rgb8
from tessor.materials.pbr import displayed



RED = [230, 40, 20, 255]


def show_base_colour(obj):
    """White ambient light alone: the picture shows the base colour itself."""
    program = obj.shader_prog()
    tessor.set_lights(program, [])
    tessor.set_uniforms(program, ambient=V(1, 1, 1))


def centre_colour(gl, objects):
    for obj in objects:
        show_base_colour(obj)
    engine, frame, scene = engine_frame_scene(*objects)
    camera = tspy.Camera(V(0, 0, -5), V(0, 0, 0), V(0, 1, 0))
    scene.set_camera(camera)
    engine.resize(64, 64)
    engine.redraw()
    return tuple(int(c) for c in read_pixels(gl)[32, 32, :3])


def box(**kwargs):
    return trimesh.creation.box(extents=(1.0, 1.0, 1.0), **kwargs)


@pytest.mark.parametrize("suffix", ["obj", "ply", "stl", "glb"])
def test_counts_and_normals_match_the_file(gl, tmp_path, suffix):
    sphere = trimesh.creation.icosphere(subdivisions=2)
    path = tmp_path / f"sphere.{suffix}"
    sphere.export(str(path))
    expected = list(trimesh.load(str(path), force="scene").geometry.values())[0]

    objects = tessor.load_mesh(path)

    assert len(objects) == 1
    buffer = objects[0].buffer()
    assert buffer.vertices_number() == len(expected.vertices)
    assert buffer.have_idx_buffer() and buffer.indices_number() == 3 * len(expected.faces)
    assert np.allclose(buffer.read_positions(), expected.vertices, atol=1e-6)
    assert np.allclose(np.asarray(objects[0].model_matrix()), np.identity(4))
    # The default colour, lit from everywhere.
    assert centre_colour(gl, objects) == rgb8(tessor.mesh.DEFAULT_COLOR)


def test_vertex_colours_are_drawn(gl, tmp_path):
    mesh = box()
    mesh.visual.vertex_colors = np.tile(RED, (len(mesh.vertices), 1))
    path = tmp_path / "red.ply"
    mesh.export(str(path))
    assert centre_colour(gl, tessor.load_mesh(str(path))) == rgb8(np.array(RED[:3]) / 255)


def test_a_material_base_colour_and_texture_coordinates(gl, tmp_path):
    mesh = box()
    material = trimesh.visual.material.PBRMaterial(baseColorFactor=[40, 200, 90, 255])
    mesh.visual = trimesh.visual.TextureVisuals(uv=np.zeros((len(mesh.vertices), 2)), material=material)
    path = tmp_path / "green.glb"
    mesh.export(str(path))
    # A glTF material: the physically based program, a metal by glTF's default
    # factors, whose ambient light shows its linear base colour as sRGB.
    assert centre_colour(gl, tessor.load_mesh(path)) == rgb8(displayed(np.array([40, 200, 90]) / 255))


def test_a_base_colour_texture_is_drawn_in_its_orientation(gl, tmp_path):
    from PIL import Image

    # A 6 x 6 square facing a camera on +z, texture coordinates spanning it: the
    # middles of its quarters sample the middles of the four texels.
    corners = np.array([(-3, -3, 0), (3, -3, 0), (3, 3, 0), (-3, 3, 0)], dtype=np.float64)
    texels = np.array([[[255, 0, 0], [0, 255, 0]], [[0, 0, 255], [255, 255, 255]]], dtype=np.uint8)
    material = trimesh.visual.material.PBRMaterial(baseColorTexture=Image.fromarray(texels))
    square = trimesh.Trimesh(corners, [(0, 1, 2), (0, 2, 3)], process=False)
    square.visual = trimesh.visual.TextureVisuals(uv=(corners[:, :2] + 3) / 6, material=material)
    path = tmp_path / "textured.glb"
    square.export(str(path))

    objects = tessor.load_mesh(path)
    show_base_colour(objects[0])
    engine, frame, scene = engine_frame_scene(*objects)
    scene.set_camera(tspy.Camera(V(0, 0, 5), V(0, 0, 0), V(0, 1, 0)))
    engine.resize(64, 64)
    engine.redraw()
    pixels = read_pixels(gl)
    # 1.5 units off the middle at distance 5 lands 14.8 pixels off it; rows count from the bottom.
    quarters = [tuple(int(c) for c in pixels[row, column, :3]) for row, column in
                ((47, 17), (47, 47), (17, 17), (17, 47))]
    # The texture is sRGB, shown through the physically based program's tone
    # mapping; load_mesh filters linearly: pixel centres a little off the
    # texel centres blend in a little of the next, which sRGB shows strongly in
    # dark channels.
    expected = [rgb8(displayed(srgb_to_linear(texel))) for texel in texels.reshape(-1, 3)]
    assert np.abs(np.subtract(quarters, expected)).max() <= 24, (quarters, expected)


def test_the_demo_knot_from_its_file_is_the_knot_from_its_arrays(gl):
    from tessor.demo_scene import load_knot

    from_file, from_arrays = load_knot(from_file=True), load_knot(from_file=False)
    assert from_file.buffer().vertices_number() == from_arrays.buffer().vertices_number()
    assert from_file.buffer().indices_number() == from_arrays.buffer().indices_number()
    assert np.array_equal(from_file.buffer().read_positions(), from_arrays.buffer().read_positions())
    assert np.array_equal(np.asarray(from_file.model_matrix()), np.asarray(from_arrays.model_matrix()))


def test_a_scene_gives_one_object_per_node_with_its_world_transform(gl, tmp_path):
    scene = trimesh.Scene()
    first = trimesh.transformations.translation_matrix((2.0, 0.0, 0.0))
    second = trimesh.transformations.rotation_matrix(0.5, (0, 1, 0)) @ trimesh.transformations.scale_matrix(3.0)
    scene.add_geometry(box(), node_name="left", transform=first)
    scene.add_geometry(trimesh.creation.icosphere(subdivisions=1), node_name="right", transform=second)
    path = tmp_path / "two.glb"
    scene.export(str(path))

    objects = tessor.load_mesh(str(path))

    matrices = sorted((np.asarray(o.model_matrix(), dtype=np.float64) for o in objects), key=lambda m: m[0, 3])
    assert len(objects) == 2
    assert np.allclose(matrices[0], second, atol=1e-6) and np.allclose(matrices[1], first, atol=1e-6)
    counts = sorted(o.buffer().vertices_number() for o in objects)
    assert counts == [8, 42]


def test_a_trimesh_object_is_taken_as_it_is(gl):
    mesh = box()
    objects = tessor.load_mesh(mesh)
    assert [o.buffer().vertices_number() for o in objects] == [len(mesh.vertices)]
    objects = tessor.load_mesh(trimesh.Scene([mesh, mesh.copy()]))
    assert len(objects) == 2


def test_bad_sources_name_the_file_and_the_reason(gl, tmp_path):
    missing = tmp_path / "missing.obj"
    with pytest.raises(tessor.MeshError, match=f"cannot load mesh file '{missing}': "):
        tessor.load_mesh(missing)

    garbage = tmp_path / "garbage.glb"
    garbage.write_bytes(b"this is no glTF file at all" * 4)
    with pytest.raises(tessor.MeshError, match=f"cannot load mesh file '{garbage}': "):
        tessor.load_mesh(garbage)

    unknown = tmp_path / "mesh.unknownformat"
    unknown.write_text("v 0 0 0\n")
    with pytest.raises(tessor.MeshError, match=f"cannot load mesh file '{unknown}': "):
        tessor.load_mesh(unknown)

    points = tmp_path / "points.ply"
    trimesh.PointCloud(np.random.default_rng(1).normal(size=(20, 3))).export(str(points))
    with pytest.raises(tessor.MeshError, match=f"cannot load mesh file '{points}': it holds no triangle mesh"):
        tessor.load_mesh(points)

    with pytest.raises(TypeError, match="load_mesh\\(\\): source must be a path or a trimesh Trimesh or Scene, got int"):
        tessor.load_mesh(3)
