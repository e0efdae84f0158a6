"""Engine.draw_stats(): the GL calls of the last redraw, counted where the
engine makes each, showing what the state tracking and the engine values'
record of what each program holds save."""

import tspy
from tessor.materials.shader_source import attribute_header

from render_helpers import V, engine_frame_scene

COUNTS = ("draw_calls", "program_binds", "vertex_array_binds", "texture_binds", "uniform_uploads")

ENGINE_VALUES_VERTEX = attribute_header(["position"]) + """uniform mat4 mvp;
uniform mat4 model;
uniform mat4 view;
uniform vec3 camera_position;
out vec3 seen;
void main() {
    seen = (view * model * vec4(pos, 1.0)).xyz + camera_position;
    gl_Position = mvp * vec4(pos, 1.0);
}
"""
FRAGMENT = """#version 420
in vec3 seen;
out vec4 color;
void main() { color = vec4(seen, 1.0); }
"""


def triangles(n, program):
    objects = []
    for i in range(n):
        x = -0.9 + 1.8 * i / n
        obj = tspy.Object(tspy.Buffer([V(x, 0, 0), V(x + 0.01, 0, 0), V(x, 0.1, 0)], V(1, 1, 1)), program)
        obj.set_drawing_style(tspy.Object.DrawingStyle.DS_triangles)
        objects.append(obj)
    return objects


def test_before_the_first_redraw_everything_is_0(gl):
    assert tspy.Engine().draw_stats() == dict.fromkeys(COUNTS, 0)


def test_objects_sharing_a_program_bind_it_once(gl):
    objects = triangles(100, tspy.ShaderProg.create_default())
    engine, _, _ = engine_frame_scene(*objects)
    engine.redraw()
    assert engine.draw_stats() == {"draw_calls": 100, "program_binds": 1, "vertex_array_binds": 100,
                                   "texture_binds": 0, "uniform_uploads": 100}  # "mvp" each


def test_a_second_redraw_of_an_unchanged_scene_uploads_no_engine_value_again(gl):
    def program():
        return tspy.ShaderProg(vertex_shader=tspy.Shader(ENGINE_VALUES_VERTEX, tspy.Shader.ShaderType.VERTEX),
                               fragment_shader=tspy.Shader(FRAGMENT, tspy.Shader.ShaderType.FRAGMENT))

    objects = [obj for _ in range(100) for obj in triangles(1, program())]
    engine, _, scene = engine_frame_scene(*objects)
    engine.redraw()
    first = engine.draw_stats()
    assert (first["program_binds"], first["uniform_uploads"]) == (100, 100 * 4)  # mvp, model, view, camera_position
    engine.redraw()
    assert engine.draw_stats()["uniform_uploads"] == 100  # "mvp" only
    scene.get_camera().pos(V(0.0, 0.5, -1.0))
    engine.redraw()
    assert engine.draw_stats()["uniform_uploads"] == 100 * 3  # and view and camera_position, which moved
