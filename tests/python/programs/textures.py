"""Run by test_texture: a texture meeting a context other than the one it was
made in, with contexts of its own in an interpreter of its own. Prints what it
found as JSON on its last line.

    python3 textures.py foreign|dropped-away
"""

import numpy as np
import tspy
from host_setup import CORNERS, GL, K, V, drop, gl_errors, new_context, outcome, pixel, report, run_case
from lifetime_probe import GLNameWindow

from tessor import Texture

VERTEX = ("#version 420\nlayout ( location = 0 ) in vec3 pos;\nout vec2 uv;\n"
          "void main() { uv = pos.xy * 0.5 + 0.5; gl_Position = vec4(pos, 1.0); }\n")
FRAGMENT = ("#version 420\nin vec2 uv;\nuniform sampler2D image;\nlayout ( location = 0 ) out vec4 color;\n"
            "void main() { color = texture(image, uv); }\n")
GREEN = np.array([[[0, 255, 0, 255]]], dtype=np.uint8)


def textured_quad(texture):
    buffer = tspy.Buffer(CORNERS, V(0, 0, 0))
    buffer.add_index_buffer([0, 1, 2, 0, 2, 3])
    program = tspy.ShaderProg(tspy.Shader(VERTEX, K.VERTEX), tspy.Shader(FRAGMENT, K.FRAGMENT))
    quad = tspy.Object(buffer, program)
    quad.set_drawing_style(tspy.Object.DrawingStyle.DS_triangles)
    if texture is not None:
        quad.set_texture("image", texture)
    return quad


def live(window):
    return {space: len(names) for space, names in window.live().items()}


def foreign(first_context):
    engine = tspy.Engine()  # noqa: F841 (loads the GL entry points)
    texture = Texture(GREEN, filter="nearest", mipmaps=False)
    first_quad = textured_quad(texture)
    second = new_context()  # noqa: F841 (current from here on)
    # A new surface's pixels are undefined (under the sanitizers' allocator, 190s): black first.
    GL.glClearColor(0, 0, 0, 0)
    GL.glClear(GL.GL_COLOR_BUFFER_BIT)
    quad = textured_quad(None)
    report({"set_texture": outcome(lambda: quad.set_texture("image", texture)),
            "draw": outcome(first_quad.draw), "pixel": pixel(), "errors": gl_errors()})


def dropped_away(first_context):
    engine = tspy.Engine()  # noqa: F841 (loads the GL entry points)
    window = GLNameWindow()
    holder = [Texture(GREEN)]
    window.close()
    made = live(window)
    second = new_context()  # noqa: F841 (kept current while the texture goes)
    drop(holder)
    first_context.make_current()
    waiting = live(window)
    textured_quad(Texture(GREEN)).draw()  # the engine's next work here empties the queue
    report({"made": made, "waiting": waiting, "after the next use": live(window),
            "pixel": pixel(), "errors": gl_errors()})


run_case({"foreign": foreign, "dropped-away": dropped_away})
