"""Helpers for tests that draw through the scene graph: the camera's matrices
recomputed in numpy (so a test can say where a 3D point must land on screen),
small objects to draw, and GL queries that observe what a draw did."""

import math

import numpy as np
import tspy

from helpers import SURFACE_SIZE, components, mvp, program_name

V = tspy.Vec3
DS = tspy.Object.DrawingStyle

# Covers the middle of the surface when its positions are taken as clip coordinates.
CENTRE_TRIANGLE = [(-0.8, -0.8, 0), (0.8, -0.8, 0), (0, 0.8, 0)]
# The middle of the shared context's surface, in window coordinates.
CENTRE = (SURFACE_SIZE / 2, SURFACE_SIZE / 2)

# A program that draws its positions as clip coordinates: it has no "mvp".
CLIP_SPACE_VERTEX = """#version 420
layout ( location = 0 ) in vec3 pos;
layout ( location = 3 ) in vec3 col;
out vec3 out_col;
void main()
{
   out_col = col;
   gl_Position = vec4(pos, 1.0);
}"""

COLOR_FRAGMENT = """#version 420
in vec3 out_col;
layout ( location = 0 ) out vec4 color;
void main()
{
   color = vec4(out_col, 1.0);
}"""


def as_array(v):
    return np.array([v.x, v.y, v.z], dtype=np.float64)


def camera_state(camera):
    """The camera's position, look-at point and up vector as lists, and its
    picture height, the way a child program reports them in JSON."""
    state = {name: list(components(getattr(camera, name)())) for name in ("pos", "look_at", "up")}
    state["height"] = camera.height()
    return state


def camera_mvp(camera):
    return mvp(as_array(camera.pos()), as_array(camera.look_at()), as_array(camera.up()), camera.width(),
               camera.height())


def project(matrix, point, width, height):
    """Window coordinates (x, y from the bottom left, in pixels) of a 3D point."""
    clip = matrix @ np.append(np.asarray(point, dtype=np.float64), 1.0)
    ndc = clip[:3] / clip[3]
    return (ndc[0] + 1.0) * 0.5 * width, (ndc[1] + 1.0) * 0.5 * height


def pixel_at(pixels, xy):
    """The RGB value of the pixel that contains window point xy (rows from the bottom)."""
    x, y = int(math.floor(xy[0])), int(math.floor(xy[1]))
    return tuple(int(c) for c in pixels[y, x, :3])


def rgb8(color):
    return tuple(round(c * 255) for c in color)


def close_to(actual, expected, tolerance=1):
    return all(abs(a - e) <= tolerance for a, e in zip(actual, expected))


def make_object(points, color, program, style=DS.DS_triangles, indices=None):
    buffer = tspy.Buffer([V(*p) for p in points], V(*color))
    if indices is not None:
        buffer.add_index_buffer(indices)
    obj = tspy.Object(buffer, program)
    if style is not None:
        obj.set_drawing_style(style)
    return obj


def engine_frame_scene(*objects):
    """A new engine drawing one new frame of one new scene that holds
    `objects`, as (engine, frame, scene)."""
    engine, frame, scene = tspy.Engine(), tspy.Frame(), tspy.Scene()
    engine.add_frame(frame)
    frame.add_scene(scene)
    for obj in objects:
        scene.add_object(obj)
    return engine, frame, scene


def clip_space_program():
    return tspy.ShaderProg(vertex_shader=tspy.Shader(CLIP_SPACE_VERTEX, tspy.Shader.ShaderType.VERTEX),
                           fragment_shader=tspy.Shader(COLOR_FRAGMENT, tspy.Shader.ShaderType.FRAGMENT))


def uniform_matrix(GL, program, name="mvp"):
    """A mat4 uniform's value as it acts on column vectors (row-major here)."""
    pid = program_name(GL, program)
    location = GL.glGetUniformLocation(pid, name)
    assert location >= 0
    values = np.zeros(16, dtype=np.float32)
    GL.glGetUniformfv(pid, location, values)
    return values.reshape(4, 4).T.astype(np.float64)


def set_uniform_matrix(program, matrix_source):
    """Uploads a camera's matrix into "mvp" of `program` the way a callback would."""
    program.bind()
    program.uniform_variable("mvp").set(matrix_source.model_view_projection_matrix())
    program.unbind()


def primitives_generated(GL, draw):
    """How many points, lines or triangles `draw()` sent down the pipeline."""
    query = GL.glGenQueries(1)
    query = int(query[0]) if hasattr(query, "__len__") else int(query)
    GL.glBeginQuery(GL.GL_PRIMITIVES_GENERATED, query)
    try:
        draw()
    finally:
        GL.glEndQuery(GL.GL_PRIMITIVES_GENERATED)
    result = GL.glGetQueryObjectuiv(query, GL.GL_QUERY_RESULT)
    GL.glDeleteQueries(1, [query])
    return int(result)
