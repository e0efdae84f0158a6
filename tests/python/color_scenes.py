"""Small scenes for the tests of colour sources: a quad facing the default
camera across most of the picture, drawn on the shared 64 x 64 surface, and
where each of its columns lies along it."""

import numpy as np
import tspy

from helpers import read_pixels
from render_helpers import V, camera_mvp, engine_frame_scene, project

SIZE = 64
# In front of the default camera (at z = -1, looking along +z; +x is on the
# picture's left): nearly as wide as its view, a third as high.
QUAD = np.array([(-2.5, -1, 3), (2.5, -1, 3), (2.5, 1, 3), (-2.5, 1, 3)], dtype=np.float32)
QUAD_INDICES = np.array([0, 1, 2, 0, 2, 3], dtype=np.uint32)
UV = np.array([(0, 0), (1, 0), (1, 1), (0, 1)], dtype=np.float32)
BACKGROUND = (0.0, 0.0, 1.0)


def quad(program, color=(1.0, 1.0, 1.0)):
    buffer = tspy.Buffer(QUAD, V(*color))
    buffer.add_index_buffer(QUAD_INDICES)
    buffer.set_attribute(1, UV)
    obj = tspy.Object(buffer, program)
    obj.set_drawing_style(tspy.Object.DrawingStyle.DS_triangles)
    return obj


def draw(gl, *objects):
    """The picture of `objects` on the background, as ints [row from the bottom, column, RGBA],
    and the scene's camera."""
    engine, frame, scene = engine_frame_scene(*objects)
    frame.set_background_color(V(*BACKGROUND))
    engine.resize(SIZE, SIZE)
    engine.redraw()
    return read_pixels(gl).astype(int), scene.get_camera()


def along_quad(camera):
    """For each column of the picture, where its centre lies from the quad's
    vertices 0 and 3 (fraction 0) to 1 and 2 (fraction 1), beyond 0..1 off
    the quad."""
    matrix = camera_mvp(camera)
    start = project(matrix, QUAD[0], SIZE, SIZE)[0]
    end = project(matrix, QUAD[1], SIZE, SIZE)[0]
    return (np.arange(SIZE) + 0.5 - start) / (end - start)
