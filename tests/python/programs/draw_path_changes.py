"""Run by test_draw_path: draws four triangles (indexed and plain, of a shared
and of a program of their own) while the first one's uniforms callback, or the
host between two pictures, changes the GL state in one of the ways below, once
per way. Prints as JSON the colours of the unchanged picture and, per way,
whether the pictures drawn inside the callback (twice) and after the host's
change match it, and what is bound afterwards.

It runs in an interpreter of its own: an element buffer missing from a vertex
array would make an indexed draw read indices from address 0, a crash rather
than a failure."""

import json
import os

os.environ["PYOPENGL_PLATFORM"] = "egl"

import tspy  # noqa: E402
from OpenGL import GL  # noqa: E402
from tessor import HeadlessContext  # noqa: E402

from helpers import SURFACE_SIZE, bindings, read_pixels  # noqa: E402
from render_helpers import engine_frame_scene  # noqa: E402

V, DS = tspy.Vec3, tspy.Object.DrawingStyle


def triangle(x, y, color, program, indexed):
    buffer = tspy.Buffer([V(x, y, 1), V(x + 0.3, y, 1), V(x, y + 0.3, 1)], V(*color))
    if indexed:
        buffer.add_index_buffer([0, 1, 2])
    obj = tspy.Object(buffer, program)
    obj.set_drawing_style(DS.DS_triangles)
    return obj, buffer


def main():
    context = HeadlessContext(SURFACE_SIZE, SURFACE_SIZE)  # noqa: F841 (current to the end)
    engine, frame, scene = engine_frame_scene()
    shared = tspy.ShaderProg.create_default()
    first, _ = triangle(-0.35, -0.35, (1, 1, 1), shared, True)
    later = [triangle(-0.35, 0.05, (1, 0, 0), shared, True), triangle(0.05, 0.05, (0, 1, 0), shared, False),
             triangle(0.05, -0.35, (0, 0, 1), tspy.ShaderProg.create_default(), True)]
    for obj, _ in [(first, None)] + later:
        scene.add_object(obj)
    later_buffer = later[0][1]
    spare = tspy.Buffer([V(0, 0, 0)] * 3, V(1, 1, 0))
    spare_program = tspy.ShaderProg.create_default()
    host_vertex_array = GL.glGenVertexArrays(1)
    mvp = first.set_uniforms_callback()

    actions = {
        "binds another program": lambda: spare_program.bind(),
        "binds another buffer": lambda: spare.bind(),
        "binds and unbinds a later object's buffer": lambda: (later_buffer.bind(), later_buffer.unbind()),
        "disables a later object's attribute arrays": lambda: (later_buffer.bind(),
                                                               later_buffer.disable_vertex_attribs()),
        "sets polygon mode to lines": lambda: GL.glPolygonMode(GL.GL_FRONT_AND_BACK, GL.GL_LINE),
        "adds an index list to another buffer": lambda: spare.add_index_buffer([0, 1, 2]),
        "binds a vertex array and a program of its own": lambda: (GL.glBindVertexArray(host_vertex_array),
                                                                  GL.glUseProgram(0)),
        "unbinds the element buffer of what is bound": lambda: GL.glBindBuffer(GL.GL_ELEMENT_ARRAY_BUFFER, 0),
    }

    def picture():
        engine.redraw()
        return read_pixels(GL)

    expected = picture()
    results = {"colours": sorted({tuple(int(c) for c in p) for p in expected.reshape(-1, 4)})}
    for name, action in actions.items():
        # Inside the first object's callback, then between two pictures.
        first.set_uniforms_callback(lambda prog: (mvp(prog), action()))
        inside = [bool((picture() == expected).all()) for _ in range(2)]
        first.set_uniforms_callback(mvp)
        action()
        between = bool((picture() == expected).all())
        results[name] = [inside, between, bindings(GL)]
        GL.glPolygonMode(GL.GL_FRONT_AND_BACK, GL.GL_FILL)
    print(json.dumps(results))


if __name__ == "__main__":
    main()
