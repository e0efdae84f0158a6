"""tessor.pbr_program() by pixels: roughness sets the highlight's size and
peak, a metal's highlight takes its base colour, emissive shows unlit; alpha
from every source and its cut-off; and glTF files written here with trimesh
(factors, doubleSided, textures, alpha modes) reach the picture through
tessor.load_mesh."""

import numpy as np
import pytest
import trimesh
import tspy

import tessor
from material_scenes import SIZE, brightness, look, picture, quad, sphere, sphere_arrays, srgb_to_linear
from render_helpers import V, rgb8
from tessor.materials.pbr import displayed

HEADLIGHT = tessor.DirectionalLight((0, 0, 1), follow_camera=True)
FRONT = look((0, 0, -4))
MIDDLE = (SIZE // 2, SIZE // 2)


def pbr(**values):
    program = tessor.pbr_program()
    tessor.set_lights(program, [HEADLIGHT])
    tessor.set_uniforms(program, **{"ambient": V(0, 0, 0), "color_source": 0, **values})
    return program


def rgba(*color):
    return np.array([color], dtype=np.float32)


def highlight(gl, roughness):
    """A black dielectric shows its highlight alone: (peak, pixels over half the peak)."""
    pixels = brightness(picture(gl, FRONT, sphere(pbr(base_color=rgba(0, 0, 0, 1), roughness=roughness))))
    return pixels.max(), int((pixels > pixels.max() / 2).sum())


def test_roughness_sets_the_highlights_size_and_peak(gl):
    (sharp_peak, sharp_area), (broad_peak, broad_area) = highlight(gl, 0.3), highlight(gl, 0.6)
    assert sharp_peak > 1.5 * broad_peak
    assert 0 < sharp_area < 0.5 * broad_area


def test_a_metals_highlight_takes_its_base_colour(gl):
    """A metal reflects in its base colour; a dielectric (black here, to show the highlight alone) in white."""
    metal = pbr(base_color=rgba(1.0, 0.3, 0.05, 1.0), metallic=1.0, roughness=0.5)
    tessor.set_lights(metal, [tessor.DirectionalLight((0, 0, 1), (0.15, 0.15, 0.15), follow_camera=True)])
    r, g, b = picture(gl, FRONT, sphere(metal))[MIDDLE][:3]
    assert r > 150 and r > g > b and b < 0.4 * r
    plastic = pbr(base_color=rgba(0, 0, 0, 1), metallic=0.0, roughness=0.3)
    r, g, b = picture(gl, FRONT, sphere(plastic))[MIDDLE][:3]
    assert r > 150 and r == g == b


def test_emissive_shows_on_an_unlit_sphere(gl):
    glow = (0.9, 0.3, 0.05)
    program = pbr(emissive=V(*glow), base_color=rgba(0.2, 0.7, 0.2, 1))
    tessor.set_lights(program, [])
    pixels = picture(gl, FRONT, sphere(program))
    covered = pixels[..., :3].sum(axis=2) > 0
    expected = np.round(np.array(displayed(glow)) * 255)
    assert covered.sum() > 250
    assert np.abs(pixels[covered][:, :3] - expected).max() <= 2


@pytest.mark.parametrize("name", ["lit", "pbr"])
@pytest.mark.parametrize("base_alpha, vertex_alpha, texture_alpha, cutoff, expected", [
    (0.5, 0.5, 1.0, 0.0, 64), (1.0, 0.6, 0.5, 0.0, 76), (0.5, 1.0, 1.0, 0.6, None), (0.8, 1.0, 1.0, 0.6, 204),
], ids=["base times vertex", "vertex times texture", "under the cut-off", "over the cut-off"])
def test_alpha_is_base_times_vertex_times_texture_and_cut_off(gl, name, base_alpha, vertex_alpha, texture_alpha,
                                                              cutoff, expected):
    program = {"lit": tessor.lit_program, "pbr": tessor.pbr_program}[name]()
    tessor.set_uniforms(program, color_source=2, use_texture=1, alpha_cutoff=cutoff,
                        base_color=rgba(1, 1, 1, base_alpha))
    square = quad(program, [(-1, -1, 0), (1, -1, 0), (1, 1, 0), (-1, 1, 0)], (0, 0, 1), uv=[(0.5, 0.5)] * 4)
    square.buffer().set_attribute(2, np.array([(1, 1, 1, vertex_alpha)] * 4, np.float32))
    square.set_texture("base_texture", tessor.Texture(np.full((1, 1, 4), (255, 255, 255, round(texture_alpha * 255)),
                                                              np.uint8)))
    pixels = picture(gl, look((0, 0, 4)), square)
    if expected is None:  # discarded: the cleared picture shows
        assert tuple(pixels[MIDDLE]) == (0, 0, 0, 255)
    else:
        assert abs(pixels[MIDDLE][3] - expected) <= 1 and pixels[MIDDLE][0] > 0
        tessor.set_uniforms(program, opaque=1)
        assert picture(gl, look((0, 0, 4)), square)[MIDDLE][3] == 255


# glTF files written with trimesh and loaded with tessor.load_mesh.

def write_glb(tmp_path, mesh, name="mesh"):
    path = tmp_path / f"{name}.glb"
    mesh.export(str(path))
    return path


def sphere_mesh(material):
    positions, indices = sphere_arrays()
    mesh = trimesh.Trimesh(positions, indices.reshape(-1, 3), vertex_normals=positions, process=False)
    mesh.visual = trimesh.visual.TextureVisuals(material=material)
    return mesh


MATERIALS = {
    "rough dielectric": dict(baseColorFactor=[0.2, 0.5, 0.9, 1.0], metallicFactor=0.0, roughnessFactor=0.9),
    "smooth metal": dict(baseColorFactor=[0.9, 0.6, 0.2, 1.0], metallicFactor=1.0, roughnessFactor=0.25),
    "glowing, factors left to their defaults": dict(emissiveFactor=[0.3, 0.0, 0.4]),
}


def test_gltf_factors_reach_the_picture(gl, tmp_path):
    """Each material's picture is that of pbr_program() given the file's
    factors by hand (glTF's defaults: metallic and roughness 1), and the
    materials' pictures differ."""
    pictures = []
    for name, factors in MATERIALS.items():
        material = trimesh.visual.material.PBRMaterial(**factors)
        [loaded] = tessor.load_mesh(write_glb(tmp_path, sphere_mesh(material)))
        tessor.set_lights(loaded.shader_prog(), [HEADLIGHT])
        program = pbr(base_color=rgba(*factors.get("baseColorFactor", (1, 1, 1, 1))), opaque=1,
                      metallic=factors.get("metallicFactor", 1.0), roughness=factors.get("roughnessFactor", 1.0),
                      emissive=V(*factors.get("emissiveFactor", (0, 0, 0))))
        tessor.set_uniforms(loaded.shader_prog(), ambient=V(0, 0, 0))
        expected = picture(gl, FRONT, sphere(program))
        got = picture(gl, FRONT, loaded)
        assert np.abs(got - expected).max() <= 2, name
        pictures.append(got)
    assert all(np.abs(a - b).max() > 40 for i, a in enumerate(pictures) for b in pictures[i + 1:])


def square_mesh(material, uv=True, facing_camera=True):
    corners = np.array([(-3, -3, 0), (3, -3, 0), (3, 3, 0), (-3, 3, 0)], dtype=np.float64)
    faces = [(0, 1, 2), (0, 2, 3)] if facing_camera else [(0, 2, 1), (0, 3, 2)]
    mesh = trimesh.Trimesh(corners, faces, process=False)
    mesh.visual = trimesh.visual.TextureVisuals(uv=(corners[:, :2] + 3) / 6 if uv else None, material=material)
    return mesh


# The square fills the picture; its quarters' middles, 1.5 from its middle at
# distance 5, land 14.8 pixels off the picture's middle.
SQUARE_CAMERA = look((0, 0, 5))


def square_picture(gl, tmp_path, lights=(HEADLIGHT,), ambient=(0, 0, 0), **factors):
    material = trimesh.visual.material.PBRMaterial(**{"metallicFactor": 0.0, **factors})
    [loaded] = tessor.load_mesh(write_glb(tmp_path, square_mesh(material)))
    tessor.set_lights(loaded.shader_prog(), list(lights))
    tessor.set_uniforms(loaded.shader_prog(), ambient=V(*ambient))
    return picture(gl, SQUARE_CAMERA, loaded), loaded


@pytest.mark.parametrize("double_sided, culling, drawn", [(False, "back", False), (True, "none", True)])
def test_gltf_double_sided_decides_culling(gl, tmp_path, double_sided, culling, drawn):
    material = trimesh.visual.material.PBRMaterial(doubleSided=double_sided, emissiveFactor=[1, 1, 1])
    [loaded] = tessor.load_mesh(write_glb(tmp_path, square_mesh(material, facing_camera=False)))
    assert loaded.culling() == culling
    pixels = picture(gl, SQUARE_CAMERA, loaded)
    assert (pixels[MIDDLE][:3].min() > 200) == drawn


def quarters(pixels):
    """The middles of the square's four quarters: top left, top right, bottom left, bottom right."""
    return [pixels[row, column, :3] for row, column in ((47, 17), (47, 47), (17, 17), (17, 47))]


TEXELS = np.array([[[255, 0, 0], [0, 255, 0]], [[0, 0, 255], [128, 128, 128]]], dtype=np.uint8)


def image(texels):
    from PIL import Image

    return Image.fromarray(np.asarray(texels, dtype=np.uint8))


def test_gltf_emissive_and_base_colour_textures_are_srgb_in_their_orientation(gl, tmp_path):
    pixels, _ = square_picture(gl, tmp_path, lights=(), emissiveFactor=[1, 1, 1], emissiveTexture=image(TEXELS),
                               baseColorFactor=[0, 0, 0, 1])
    for got, texel in zip(quarters(pixels), TEXELS.reshape(-1, 3)):
        expected = np.round(np.array(displayed(srgb_to_linear(texel))) * 255)
        # Linear filtering bleeds a little of the next texel in, which sRGB shows strongly in dark channels.
        assert np.abs(got - expected).max() <= 24, (got, expected)

    pixels, _ = square_picture(gl, tmp_path, lights=(), ambient=(1, 1, 1), baseColorTexture=image(TEXELS),
                               roughnessFactor=1.0)
    # Ambient light on a rough dielectric, seen straight on: the base colour plus F0 (0.04).
    for got, texel in zip(quarters(pixels), TEXELS.reshape(-1, 3)):
        expected = np.round(np.array(displayed(srgb_to_linear(texel) + 0.04)) * 255)
        # Linear filtering bleeds a little of the next texel in, which sRGB shows strongly in dark channels.
        assert np.abs(got - expected).max() <= 24, (got, expected)


@pytest.mark.parametrize("factors, darker", [
    (dict(occlusionTexture=image(np.full((2, 2, 3), 64))), True),
    (dict(metallicRoughnessTexture=image(np.full((2, 2, 3), (0, 40, 0)))), False),  # G: roughness 0.16, a highlight
    (dict(normalTexture=image(np.full((2, 2, 3), (218, 128, 218)))), True),  # tilted 45 degrees off the light
], ids=["occlusion", "metallic-roughness", "normal"])
def test_gltf_data_textures_reach_the_picture(gl, tmp_path, factors, darker):
    plain, _ = square_picture(gl, tmp_path, ambient=(0.3, 0.3, 0.3), baseColorFactor=[0.5, 0.5, 0.5, 1],
                              roughnessFactor=1.0)
    textured, loaded = square_picture(gl, tmp_path, ambient=(0.3, 0.3, 0.3), baseColorFactor=[0.5, 0.5, 0.5, 1],
                                      roughnessFactor=1.0, **factors)
    a, b = brightness(plain)[MIDDLE], brightness(textured)[MIDDLE]
    assert (b < a - 30) if darker else (b > a + 30), (a, b)


@pytest.mark.parametrize("mode, alpha, cutoff, shows", [
    ("OPAQUE", 0.3, None, "square"), ("MASK", 0.3, None, "behind"), ("MASK", 0.7, None, "square"),
    ("MASK", 0.7, 0.8, "behind"),
])
def test_gltf_alpha_modes(gl, tmp_path, mode, alpha, cutoff, shows):
    behind = tessor.lit_program()
    tessor.set_lights(behind, [])
    tessor.set_uniforms(behind, ambient=V(1, 1, 1), color_source=0, base_color=rgba(1, 0, 0, 1))
    red = quad(behind, [(-4, -4, -1), (4, -4, -1), (4, 4, -1), (-4, 4, -1)], (0, 0, 1))
    extra = {} if cutoff is None else {"alphaCutoff": cutoff}
    material = trimesh.visual.material.PBRMaterial(alphaMode=mode, baseColorFactor=[0, 0, 0, alpha],
                                                   emissiveFactor=[0, 0, 1], **extra)
    [loaded] = tessor.load_mesh(write_glb(tmp_path, square_mesh(material, uv=False)))
    r, g, b, a = picture(gl, SQUARE_CAMERA, red, loaded)[MIDDLE]
    if shows == "square":  # opaque: alpha 1
        assert (r, g, b, a) == (*rgb8(displayed((0, 0, 1))), 255)
    else:
        assert (r, g, b) == (255, 0, 0)
