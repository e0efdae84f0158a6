"""The scene of the weighted transparency tests: opaque and blended quads in
clip coordinates, and the picture weighted blended transparency must make of
them, computed in numpy."""

import numpy as np
import tspy
from tessor.materials.shader_source import attribute_header

from render_helpers import V

WIDTH, HEIGHT = 64, 48
BACKGROUND = (0.25, 0.5, 0.75)

VERTEX = attribute_header(["position", "color"]) + """out vec3 v_colour;
void main() { v_colour = col; gl_Position = vec4(pos, 1.0); }
"""
FRAGMENT = """#version 420
in vec3 v_colour;
uniform float alpha;
layout(location = 0) out vec4 color;
void main() { color = vec4(v_colour, alpha); }
"""

# (x0, x1, y0, y1) in clip coordinates, depth z, colour, alpha. Edges fall on
# pixel borders of a 64 x 48 picture (and of the 64 x 64 surface), so every
# sample of a pixel is on the same side; colours and alphas are sums of powers
# of two, so the half-float sums are exact whatever order they are made in.
OPAQUE_BACK = ((-1.0, 1.0, -1.0, -0.5), 0.5, (0.5, 0.5, 0.5), 1.0)
OPAQUE_FRONT = ((0.5, 1.0, -1.0, 1.0), -0.5, (0.0, 0.0, 0.0), 1.0)
BLENDED = [
    ((-0.75, 0.75, -0.75, 0.25), 0.0, (1.0, 0.0, 0.0), 0.5),
    ((-0.25, 0.875, -0.25, 0.75), 0.125, (0.0, 1.0, 0.0), 0.25),
    ((-0.5, 0.25, -0.875, 0.5), -0.125, (0.0, 0.0, 1.0), 0.75),
]
# Behind the opaque back quad: never seen.
HIDDEN = ((-0.875, 0.875, -1.0, -0.5), 0.75, (1.0, 1.0, 0.0), 0.5)


def quad(program, layer, blended):
    (x0, x1, y0, y1), z, colour, alpha = layer
    corners = [V(x0, y0, z), V(x1, y0, z), V(x1, y1, z), V(x0, y0, z), V(x1, y1, z), V(x0, y1, z)]
    obj = tspy.Object(tspy.Buffer(corners, V(*colour)), program)
    obj.set_drawing_style(tspy.Object.DrawingStyle.DS_triangles)
    obj.set_uniform("alpha", float(alpha))
    if blended:
        obj.set_blending("blend")
    return obj


def covers(rect, width, height):
    x0, x1, y0, y1 = rect
    xs = (np.arange(width) + 0.5) / width * 2 - 1
    ys = (np.arange(height)[::-1] + 0.5) / height * 2 - 1  # top row first
    return ((xs > x0) & (xs < x1))[None, :] & ((ys > y0) & (ys < y1))[:, None]


def reference(width, height):
    """The weighted blended picture in numpy: opaque quads by depth, then over
    them colour sum(a C) / sum(a) with coverage 1 - prod(1 - a) of the blended
    layers in front of the opaque depth."""
    colour = np.empty((height, width, 3))
    colour[:] = BACKGROUND
    depth = np.full((height, width), 1.0)
    for rect, z, rgb, _ in (OPAQUE_BACK, OPAQUE_FRONT):
        inside = covers(rect, width, height) & ((z + 1) / 2 <= depth)
        colour[inside] = rgb
        depth[inside] = (z + 1) / 2
    weighted = np.zeros((height, width, 3))
    total = np.zeros((height, width))
    revealed = np.ones((height, width))
    for rect, z, rgb, alpha in BLENDED + [HIDDEN]:
        inside = covers(rect, width, height) & ((z + 1) / 2 <= depth)
        weighted[inside] += alpha * np.asarray(rgb)
        total[inside] += alpha
        revealed[inside] *= 1 - alpha
    average = weighted / np.maximum(total, 1e-5)[..., None]
    blended = average * (1 - revealed)[..., None] + colour * revealed[..., None]
    return np.round(blended * 255).astype(int)


def assert_weighted_picture(pixels):
    height, width = pixels.shape[:2]
    difference = np.abs(pixels[..., :3].astype(int) - reference(width, height))
    assert difference.max() <= 2, np.argwhere(difference > 2)[:5]
    assert (pixels[..., 3] == 255).all()


def make_program():
    return tspy.ShaderProg(tspy.Shader(VERTEX, tspy.Shader.ShaderType.VERTEX),
                           tspy.Shader(FRAGMENT, tspy.Shader.ShaderType.FRAGMENT), None)


def fill_scene(scene, program, blended):
    """The opaque quads, then the `blended` layers in their order; returns the blended objects."""
    scene.set_transparency("weighted")
    for layer in (OPAQUE_BACK, OPAQUE_FRONT):
        scene.add_object(quad(program, layer, blended=False))
    objects = [quad(program, layer, blended=True) for layer in blended]
    for obj in objects:
        scene.add_object(obj)
    return objects
