"""The demo scene: what `python -m tessor demo` renders and the windowed
examples show.

The built-in shapes are drawn with a shaded program of the demo's own: the
factories take it in place of the default program, and the scene's default
callback gives it "mvp". The shapes carry positions and colours but no
normals, so the fragment shader takes each surface's normal from the
screen-space derivatives of its position. The point cloud is a row of discs
(tessor.points), the two lines on the floor are three pixels wide
(tessor.lines), and the sphere, the knot and the box carry labels
(tessor.text). One triangle has a program of its own whose uniforms a Python
callback sets.

Between the sphere and the box floats a mesh the project makes itself (the
torus knot of tessor.demo_mesh, with its striped texture), lit by
tessor.lit_program with a tessor.Texture, and the camera is placed by
tessor.frame around the knot and the shapes beside and above it.
`python -m tessor demo` saves the knot as a GLB file and loads it back with
tessor.load_mesh (where trimesh is installed); the windows and widgets build
it from the same arrays, since importing trimesh takes seconds. The knot
stands clear of every point the demo's picture checks sample.
"""

import math
import os
import tempfile
from typing import List, Optional, Sequence, Tuple

import numpy as np

import tspy

from tessor.materials.shader_source import attribute_header

V = tspy.Vec3
Color = Tuple[float, float, float]


def _unit(x: float, y: float, z: float) -> Color:
    length = math.sqrt(x * x + y * y + z * z)
    return (x / length, y / length, z / length)


# Directions towards the lights, in world space. The camera looks along +z
# with +y up, so +x is on the left of the picture and -z towards the viewer.
KEY_LIGHT = _unit(0.6, 0.9, -0.7)
FILL_LIGHT = _unit(-0.8, 0.3, -0.4)
# How much each light adds to a surface's own colour; the sky term grows from
# AMBIENT for a surface facing down to AMBIENT + SKY for one facing up.
AMBIENT, SKY, KEY, FILL = 0.18, 0.17, 0.72, 0.22


def shade(color: Sequence[float], normal: Sequence[float]) -> Color:
    """The colour the shaded program gives a surface of `color` facing `normal`."""
    n = _unit(*normal)
    key = max(sum(a * b for a, b in zip(n, KEY_LIGHT)), 0.0)
    fill = max(sum(a * b for a, b in zip(n, FILL_LIGHT)), 0.0)
    light = AMBIENT + SKY * (0.5 + 0.5 * n[1]) + KEY * key + FILL * fill
    return (min(color[0] * light, 1.0), min(color[1] * light, 1.0), min(color[2] * light, 1.0))


def _vec(v: Sequence[float]) -> str:
    return f"vec3({v[0]!r}, {v[1]!r}, {v[2]!r})"


SHADED_VERTEX_SOURCE = attribute_header(["position", "color"]) + """uniform mat4 mvp;
out vec3 world_pos;
out vec3 base_color;
void main()
{
   world_pos = pos;
   base_color = col;
   gl_Position = mvp * vec4(pos, 1.0);
}"""

SHADED_FRAGMENT_SOURCE = f"""#version 420
in vec3 world_pos;
in vec3 base_color;
layout ( location = 0 ) out vec4 color;
const vec3 key_light = {_vec(KEY_LIGHT)};
const vec3 fill_light = {_vec(FILL_LIGHT)};
void main()
{{
   // The face's normal from how the position changes across the screen; the
   // cross product of the two screen directions always faces the viewer.
   vec3 n = normalize(cross(dFdx(world_pos), dFdy(world_pos)));
   float light = {AMBIENT!r} + {SKY!r} * (0.5 + 0.5 * n.y) + {KEY!r} * max(dot(n, key_light), 0.0)
               + {FILL!r} * max(dot(n, fill_light), 0.0);
   color = vec4(base_color * light, 1.0);
}}"""

# The points are discs of POINT_SIZE pixels and the lines LINE_WIDTH pixels
# wide (tessor.points and tessor.lines).
POINT_SIZE = 9.0
LINE_WIDTH = 3.0

# A program of the user's own: the scene's camera for "mvp" plus a tint.
TINTED_VERTEX_SOURCE = attribute_header(["position"]) + """uniform mat4 mvp;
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
SPHERE_RADIUS = 0.7
SPHERE_DETAIL = 5
BOX_CENTER = (1.1, 0.0, 1.0)
BOX_HALF = 0.6
# The demo camera is framed: a camera at VIEW_FROM looking towards
# VIEW_TOWARDS is moved by tessor.frame, along that direction, until the
# subjects (the sphere, the knot, the box, the flag and the points) fill a
# picture of FRAME_SIZE's shape; the demo camera is then made where that one
# landed, CAMERA_POSITION looking at CAMERA_LOOK_AT (a test checks that it lands
# there), with the fixed lens, whose depth range still holds the whole floor
# when the camera is turned or moved later.
VIEW_FROM = (0.0, 1.6, -4.0)
VIEW_TOWARDS = (0.0, 0.0, 1.0)
FRAME_SIZE = (640, 480)
CAMERA_POSITION = (0.15024515986442566, 1.1702278852462769, -1.5092144012451172)
CAMERA_LOOK_AT = (0.15024515986442566, 0.2576916515827179, 1.3424612283706665)
# A camera's direction value starts as its second argument, the point it looks
# at (not look-at minus position: dir() reports it until the camera moves), so
# CAMERA_DIRECTION names that point too.
CAMERA_DIRECTION = CAMERA_LOOK_AT
CAMERA_UP = (0.0, 1.0, 0.0)
FLOOR_Y = -0.8
LINE_COLOR = (1.0, 1.0, 1.0)
# High enough above the floor to win the depth test even in a small picture.
LINE_HEIGHT = 0.05
POINTS_COLOR = (0.4, 1.0, 0.5)
POINTS = [(0.3 * i - 2.25, 1.6, 2.5) for i in range(16)]
FLAG = [(-0.5, 0.9, 2.6), (0.5, 0.9, 2.6), (0.0, 1.7, 2.6)]
# Labels above the sphere, the knot and the box, in pixels on screen.
LABEL_SIZE = 14.0
LABEL_COLOR = (0.95, 0.95, 0.95)
LABELS = [("sphere", (SPHERE_CENTER[0], SPHERE_CENTER[1] + SPHERE_RADIUS + 0.1, SPHERE_CENTER[2])),
          ("knot", (0.0, 0.45, 1.2)),
          ("box", (BOX_CENTER[0], BOX_CENTER[1] + BOX_HALF + 0.25, BOX_CENTER[2]))]
# The knot: coarser than the benchmark's (it is small in the picture), scaled
# from its 2.6 units across to under one, between the sphere and the box.
KNOT_RINGS, KNOT_SIDES = 240, 24
KNOT_CENTER = (0.0, -0.1, 1.2)
KNOT_SCALE = 0.3


def knot_matrix() -> np.ndarray:
    """The knot's model matrix: scaled about its centre, then moved to KNOT_CENTER."""
    matrix = np.diag([KNOT_SCALE, KNOT_SCALE, KNOT_SCALE, 1.0]).astype(np.float32)
    matrix[:3, 3] = KNOT_CENTER
    return matrix


def load_knot(from_file: bool = False) -> tspy.Object:
    """The demo's knot as a lit, textured object: with `from_file`, saved to a
    GLB file and loaded back where trimesh and Pillow are installed; else (or
    without them) made from the same arrays."""
    import tessor
    from tessor import demo_mesh
    from tessor.lit import NORMAL_ARRAY_LOCATION, TEXCOORD_LOCATION

    try:
        if not from_file:
            raise ImportError("made from the arrays")
        import PIL  # noqa: F401
        import trimesh  # noqa: F401
    except ImportError:
        arrays = demo_mesh.knot_arrays(KNOT_RINGS, KNOT_SIDES)
        buffer = tspy.Buffer(arrays["positions"])
        buffer.set_attribute(NORMAL_ARRAY_LOCATION, arrays["normals"])
        buffer.set_attribute(TEXCOORD_LOCATION, arrays["uv"])
        buffer.add_index_buffer(arrays["faces"].reshape(-1))
        program = tessor.lit_program()
        knot = tspy.Object(buffer, program)
        knot.set_drawing_style(tspy.Object.DrawingStyle.DS_triangles)
        knot.set_texture("base_texture", tessor.Texture(demo_mesh.stripes()))
        tessor.set_uniforms(program, color_source=0, use_texture=1)
    else:
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "knot.glb")
            demo_mesh.save_knot(path, KNOT_RINGS, KNOT_SIDES)
            knot = tessor.load_mesh(path)[0]
    matrix = knot_matrix()
    knot.set_model_matrix(matrix)
    tessor.set_uniforms(knot.shader_prog(), model=matrix)
    return knot


def _uniform(program: tspy.ShaderProg, name: str) -> tspy.ShaderProg.UniformVariable:
    """A uniform of one of the demo's own programs, which all use what they declare."""
    variable = program.uniform_variable(name)
    if variable is None:
        raise LookupError(f"the demo's program has no active uniform {name!r}")
    return variable


class DemoScene:
    """Everything the demo draws, kept alive together.

    By default it adds a frame and a scene of its own to `engine`. Given a
    `frame` the engine already draws (and a `scene` already in that frame),
    it fills those instead, as for `tessor.Offscreen`'s. With `mesh_file` the
    knot goes through a mesh file (see the module's docstring).
    """

    def __init__(self, engine: tspy.Engine, frame: Optional[tspy.Frame] = None,
                 scene: Optional[tspy.Scene] = None, mesh_file: bool = False) -> None:
        self.engine = engine
        self.frame = tspy.Frame() if frame is None else frame
        self.frame.set_background_color(V(*BACKGROUND))
        self.scene = tspy.Scene() if scene is None else scene
        if scene is None:
            self.frame.add_scene(self.scene)
        if frame is None:
            engine.add_frame(self.frame)

        Shader, ShaderType = tspy.Shader, tspy.Shader.ShaderType
        self.shaded = tspy.ShaderProg(vertex_shader=Shader(SHADED_VERTEX_SOURCE, ShaderType.VERTEX),
                                      fragment_shader=Shader(SHADED_FRAGMENT_SOURCE, ShaderType.FRAGMENT))
        import tessor

        line_y = FLOOR_Y + LINE_HEIGHT
        B = tspy.BuiltinObjects
        self.objects: List[tspy.Object] = [
            B.quad([V(-3, FLOOR_Y, -1), V(3, FLOOR_Y, -1), V(3, FLOOR_Y, 3.5), V(-3, FLOOR_Y, 3.5)], V(*FLOOR_COLOR),
                   self.shaded),
            B.sphere(V(*SPHERE_CENTER), SPHERE_RADIUS, V(*SPHERE_COLOR), SPHERE_DETAIL, self.shaded),
            B.box(V(*BOX_CENTER), V(0, BOX_HALF, 0), V(BOX_HALF, 0, 0), V(0, 0, BOX_HALF), V(*BOX_COLOR), self.shaded),
            tessor.lines([(-3, line_y, 1), (3, line_y, 1)], LINE_WIDTH, LINE_COLOR),
            tessor.lines([(0, line_y, -1), (0, line_y, 3.5)], LINE_WIDTH, LINE_COLOR),
            tessor.points(POINTS, POINT_SIZE, POINTS_COLOR),
        ]
        for obj in self.objects:
            self.scene.add_object(obj)
        try:
            self.labels = [tessor.text(name, position, LABEL_SIZE, LABEL_COLOR, anchor="bottom-center")
                           for name, position in LABELS]
        except ImportError:  # no freetype-py: the demo goes on without its labels
            self.labels = []
        for label in self.labels:
            self.scene.add_object(label)

        tinted = tspy.ShaderProg(
            vertex_shader=tspy.Shader(TINTED_VERTEX_SOURCE, tspy.Shader.ShaderType.VERTEX),
            fragment_shader=tspy.Shader(TINTED_FRAGMENT_SOURCE, tspy.Shader.ShaderType.FRAGMENT),
        )
        self.tint = V(*TINT)
        self.flag = tspy.Object(tspy.Buffer([V(*p) for p in FLAG]), tinted)
        self.flag.set_drawing_style(tspy.Object.DrawingStyle.DS_triangles)
        self.flag.set_uniforms_callback(self._set_flag_uniforms)
        self.scene.add_object(self.flag)
        self.knot = load_knot(from_file=mesh_file)
        self.scene.add_object(self.knot)
        self.camera = self.framed_camera()
        self.scene.set_camera(self.camera)

    def framed_camera(self) -> tspy.Camera:
        """A camera at VIEW_FROM looking towards VIEW_TOWARDS, framed around the
        subjects with tessor.frame for a picture of FRAME_SIZE's shape, gives its
        place to a new camera with the fixed lens."""
        import tessor

        framing = tspy.Camera(V(*VIEW_FROM), V(*VIEW_TOWARDS), V(*CAMERA_UP))
        framing.width(FRAME_SIZE[0])
        framing.height(FRAME_SIZE[1])
        tessor.frame(framing, [self.objects[1], self.knot, self.objects[2], self.flag, self.objects[5]])
        return tspy.Camera(framing.pos(), framing.look_at(), framing.up())

    def _set_flag_uniforms(self, program: tspy.ShaderProg) -> None:
        _uniform(program, "mvp").set(self.camera.model_view_projection_matrix())
        _uniform(program, "tint").set(self.tint)

    def resize(self, width: int, height: int) -> None:
        self.engine.resize(width, height)

    def draw(self) -> None:
        self.engine.redraw()
