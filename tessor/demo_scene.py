"""The demo scene shared by the headless demo and the windowed examples.

Built-in shapes drawn with the default program through the scene's default
callback, plus one triangle with a program of its own whose uniforms a Python
callback sets.
"""

from typing import List

import tspy

V = tspy.Vec3

# A program of the user's own: the scene's camera for "mvp" plus a tint.
TINTED_VERTEX_SOURCE = """#version 420
layout ( location = 0 ) in vec3 pos;
uniform mat4 mvp;
void main()
{
   gl_Position = mvp * vec4(pos, 1.0);
}"""

TINTED_FRAGMENT_SOURCE = """#version 420
uniform vec3 tint;
layout ( location = 0 ) out vec4 color;
void main()
{
   color = vec4(tint, 1.0);
}"""

BACKGROUND = (0.08, 0.09, 0.12)
SPHERE_COLOR = (0.9, 0.35, 0.2)
BOX_COLOR = (0.25, 0.55, 0.95)
FLOOR_COLOR = (0.35, 0.35, 0.38)
TINT = (0.95, 0.85, 0.2)
SPHERE_CENTER = (-1.1, 0.0, 1.0)
BOX_CENTER = (1.1, 0.0, 1.0)
# The camera aims at the point its direction names, (0, 0, 1).
CAMERA_POSITION = (0.0, 1.6, -4.0)
CAMERA_DIRECTION = (0.0, 0.0, 1.0)
CAMERA_UP = (0.0, 1.0, 0.0)
FLOOR_Y = -0.8
LINE_COLOR = (1.0, 1.0, 1.0)
# High enough above the floor to win the depth test even in a small picture.
LINE_HEIGHT = 0.05
POINTS_COLOR = (0.4, 1.0, 0.5)
POINTS = [(0.3 * i - 2.25, 1.6, 2.5) for i in range(16)]
FLAG = [(-0.5, 0.9, 2.6), (0.5, 0.9, 2.6), (0.0, 1.7, 2.6)]


class DemoScene:
    """Everything the demo draws, kept alive together."""

    def __init__(self, engine: tspy.Engine) -> None:
        self.engine = engine
        self.frame = tspy.Frame()
        self.frame.set_background_color(V(*BACKGROUND))
        self.scene = tspy.Scene()
        self.camera = tspy.Camera(V(*CAMERA_POSITION), V(*CAMERA_DIRECTION), V(*CAMERA_UP))
        self.scene.set_camera(self.camera)
        self.frame.add_scene(self.scene)
        engine.add_frame(self.frame)

        shared = tspy.ShaderProg.create_default()
        B = tspy.BuiltinObjects
        self.objects: List[tspy.Object] = [
            B.quad([V(-3, FLOOR_Y, -1), V(3, FLOOR_Y, -1), V(3, FLOOR_Y, 3.5), V(-3, FLOOR_Y, 3.5)], V(*FLOOR_COLOR),
                   shared),
            B.sphere(V(*SPHERE_CENTER), 0.7, V(*SPHERE_COLOR), 4, shared),
            B.box(V(*BOX_CENTER), V(0, 0.6, 0), V(0.6, 0, 0), V(0, 0, 0.6), V(*BOX_COLOR), shared),
            B.line(V(-3, FLOOR_Y + LINE_HEIGHT, 1), V(3, FLOOR_Y + LINE_HEIGHT, 1), V(*LINE_COLOR), shared),
            B.line(V(0, FLOOR_Y + LINE_HEIGHT, -1), V(0, FLOOR_Y + LINE_HEIGHT, 3.5), V(*LINE_COLOR), shared),
            B.point_cloud([V(*p) for p in POINTS], V(*POINTS_COLOR), shared),
        ]
        for obj in self.objects:
            self.scene.add_object(obj)

        tinted = tspy.ShaderProg(
            vertex_shader=tspy.Shader(TINTED_VERTEX_SOURCE, tspy.Shader.ShaderType.VERTEX),
            fragment_shader=tspy.Shader(TINTED_FRAGMENT_SOURCE, tspy.Shader.ShaderType.FRAGMENT),
        )
        self.tint = V(*TINT)
        self.flag = tspy.Object(tspy.Buffer([V(*p) for p in FLAG]), tinted)
        self.flag.set_drawing_style(tspy.Object.DrawingStyle.DS_triangles)
        self.flag.set_uniforms_callback(self._set_flag_uniforms)
        self.scene.add_object(self.flag)

    def _set_flag_uniforms(self, program: tspy.ShaderProg) -> None:
        program.uniform_variable("mvp").set(self.camera.model_view_projection_matrix())
        program.uniform_variable("tint").set(self.tint)

    def resize(self, width: int, height: int) -> None:
        self.engine.resize(width, height)

    def draw(self) -> None:
        self.engine.redraw()
