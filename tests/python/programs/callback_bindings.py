"""A child program of test_object: draws an indexed red triangle whose uniforms
callback changes the GL bindings in one of the ways below, once per way, and
prints per way the colour at the centre, the program in use and the vertex array
bound after the draw. It runs in an interpreter of its own, so that a draw that
reads indices from a wrong buffer fails the test instead of ending the run."""

import os

os.environ.setdefault("PYOPENGL_PLATFORM", "egl")

import tspy  # noqa: E402

from helpers import SURFACE_SIZE  # noqa: E402

# What a callback does, given the object's own buffer, another buffer and
# another program.
ACTIONS = {
    "binds a buffer without indices": lambda own, other, program: other.bind(),
    "unbinds a buffer": lambda own, other, program: other.unbind(),
    "adds an index list to another buffer": lambda own, other, program: other.add_index_buffer([0, 1, 2]),
    "adds an index list to its own buffer": lambda own, other, program: own.add_index_buffer([2, 1, 0]),
    "builds a quad": lambda own, other, program: tspy.BuiltinObjects.quad([tspy.Vec3(0, 0, 0)] * 4,
                                                                        tspy.Vec3(1, 1, 1)),
    "uses another program": lambda own, other, program: program.bind(),
}


def main():
    from tessor import HeadlessContext

    context = HeadlessContext(SURFACE_SIZE, SURFACE_SIZE)
    from OpenGL import GL

    from helpers import get_int, read_pixels
    from render_helpers import CENTRE, CENTRE_TRIANGLE, clip_space_program, pixel_at

    engine = tspy.Engine()
    program, another_program = clip_space_program(), tspy.ShaderProg.create_default()
    other = tspy.Buffer([tspy.Vec3(0.9, 0.9, 0)] * 3, tspy.Vec3(0, 0, 1))
    for name, action in ACTIONS.items():
        own = tspy.Buffer([tspy.Vec3(*p) for p in CENTRE_TRIANGLE], tspy.Vec3(1, 0, 0))
        own.add_index_buffer([0, 1, 2])
        obj = tspy.Object(own, program)
        obj.set_drawing_style(tspy.Object.DrawingStyle.DS_triangles)
        obj.set_uniforms_callback(lambda prog, action=action, own=own: action(own, other, another_program))
        GL.glClear(GL.GL_COLOR_BUFFER_BIT)
        obj.draw()
        print(f"{name}: {pixel_at(read_pixels(GL), CENTRE)} {get_int(GL, GL.GL_CURRENT_PROGRAM)} "
              f"{get_int(GL, GL.GL_VERTEX_ARRAY_BINDING)}")
    del engine
    context.destroy()


if __name__ == "__main__":
    main()
