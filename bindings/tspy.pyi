"""
The python bindings for Tessor
"""
from __future__ import annotations
import collections.abc
import numpy
import numpy.typing
import typing
import typing_extensions
__all__: list[str] = ['Buffer', 'BuiltinObjects', 'Camera', 'Engine', 'Frame', 'Mat4', 'Object', 'Scene', 'Shader', 'ShaderProg', 'UserMouseCamera', 'Vec3']
class Vec3:
    def __add__(self, arg0: Vec3) -> Vec3:
        ...
    def __iadd__(self, arg0: Vec3) -> Vec3:
        ...
    def __init__(self, arg0: typing.SupportsFloat | typing.SupportsIndex, arg1: typing.SupportsFloat | typing.SupportsIndex, arg2: typing.SupportsFloat | typing.SupportsIndex) -> None:
        ...
    def __isub__(self, arg0: Vec3) -> Vec3:
        ...
    @typing.overload
    def __mul__(self, arg0: typing.SupportsFloat | typing.SupportsIndex) -> Vec3:
        ...
    @typing.overload
    def __mul__(self, arg0: Vec3) -> Vec3:
        ...
    def __neg__(self) -> Vec3:
        ...
    def __rmul__(self, arg0: typing.SupportsFloat | typing.SupportsIndex) -> Vec3:
        ...
    def __str__(self) -> str:
        ...
    def __sub__(self, arg0: Vec3) -> Vec3:
        ...
    def __truediv__(self, arg0: typing.SupportsFloat | typing.SupportsIndex) -> Vec3:
        ...
    @property
    def x(self) -> float:
        ...
    @x.setter
    def x(self, arg1: typing.SupportsFloat | typing.SupportsIndex) -> None:
        ...
    @property
    def y(self) -> float:
        ...
    @y.setter
    def y(self, arg1: typing.SupportsFloat | typing.SupportsIndex) -> None:
        ...
    @property
    def z(self) -> float:
        ...
    @z.setter
    def z(self, arg1: typing.SupportsFloat | typing.SupportsIndex) -> None:
        ...
class Mat4:
    pass
class Engine:
    __version__: typing.ClassVar[str] = 'No version defined'
    """
    Version of the build
    """
    @staticmethod
    def current_context() -> int:
        """
        Handle of the OpenGL context current on this thread (its EGLContext or GLXContext), 0 when none
        """
    @staticmethod
    def share_contexts(context: typing.SupportsInt | typing.SupportsIndex, other: typing.SupportsInt | typing.SupportsIndex) -> None:
        """
        Declare that two OpenGL contexts, given by handle, share their objects (one was made with the other as its share context)
        """
    def __init__(self) -> None:
        ...
    def add_frame(self, frame: Frame) -> None:
        """
        Add frame to render window
        """
    def draw_stats(self) -> dict[str, int]:
        """
        The GL calls the last redraw made, counted_where_the_engine_makes_each: a dict of draw_calls, program_binds, vertex_array_binds, texture_binds and uniform_uploads (all 0 before the first redraw)
        """
    def pick(self, x: typing.SupportsInt | typing.SupportsIndex, y: typing.SupportsInt | typing.SupportsIndex) -> tuple[Object, Scene, Vec3] | None:
        """
        What is drawn at pixel (x, y) of the last size, (0, 0) at the top left: None, or (object, scene, point) with the world-space point on the object's surface
        """
    def redraw(self) -> None:
        """
        Draw frame
        """
    def remove_frame(self, frame: Frame) -> None:
        """
        Take every occurrence of the frame out of the render window; the others keep their order
        """
    def resize(self, width: typing.SupportsInt | typing.SupportsIndex, height: typing.SupportsInt | typing.SupportsIndex) -> None:
        """
        Resize render window
        """
class Frame:
    def __init__(self) -> None:
        ...
    def add_scene(self, scene: Scene) -> None:
        """
        Add scene to frame
        """
    def draw(self) -> None:
        """
        Draw frame
        """
    def enable_depth_test(self, is_enable: bool) -> None:
        """
        Enable depth test for frame. Default: true
        """
    def remove_scene(self, scene: Scene) -> None:
        """
        Take every occurrence of the scene out of the frame; the others keep their order
        """
    def resize(self, width: typing.SupportsInt | typing.SupportsIndex, height: typing.SupportsInt | typing.SupportsIndex) -> None:
        """
        Resize frame
        """
    def set_background_color(self, background_color: Vec3, /) -> None:
        """
        Set background color
        """
class Scene:
    def __init__(self) -> None:
        ...
    def add_object(self, object: Object) -> None:
        """
        Add object to scene
        """
    def draw(self) -> None:
        """
        Draw scene
        """
    def get_camera(self) -> Camera:
        """
        Get scene camera
        """
    def remove_object(self, object: Object) -> None:
        """
        Take every occurrence of the object out of the scene; the others keep their order
        """
    def set_camera(self, camera: Camera) -> None:
        """
        Set camera for scene
        """
    def set_model_matrices(self, matrices: typing_extensions.Buffer | numpy.ndarray[typing.Any, typing.Any]) -> None:
        """
        Set the model matrices of the scene's objects, in the order they were added, from an (N, 4, 4) float array of one matrix per object (m[i, row, col])
        """
class Camera:
    @typing.overload
    def __init__(self) -> None:
        ...
    @typing.overload
    def __init__(self, position: Vec3) -> None:
        ...
    @typing.overload
    def __init__(self, position: Vec3, dir_vec: Vec3) -> None:
        ...
    @typing.overload
    def __init__(self, position: Vec3, dir_vec: Vec3, up_vec: Vec3) -> None:
        ...
    @typing.overload
    def dir(self, dir_vec: Vec3) -> None:
        """
        Set direction vector
        """
    @typing.overload
    def dir(self) -> Vec3:
        """
        Get direction vector
        """
    @typing.overload
    def height(self, height: typing.SupportsInt | typing.SupportsIndex) -> None:
        """
        Set height
        """
    @typing.overload
    def height(self) -> int:
        """
        Get height
        """
    @typing.overload
    def look_at(self, look_at_point: Vec3) -> None:
        """
        Set look_at point
        """
    @typing.overload
    def look_at(self) -> Vec3:
        """
        Get look_at point
        """
    def model_view_matrix(self) -> Mat4:
        """
        Get model view matrix
        """
    def model_view_projection_matrix(self) -> Mat4:
        """
        Get model view projectin matrix
        """
    def move(self, offset: Vec3) -> None:
        """
        Move camera by offset. LookAt vector also will moved.
        """
    def normal_matrix(self) -> Mat4:
        """
        Get normal matrix
        """
    @typing.overload
    def pos(self, position_point: Vec3) -> None:
        """
        Set position point
        """
    @typing.overload
    def pos(self) -> Vec3:
        """
        Get position point
        """
    def projection_matrix(self) -> Mat4:
        """
        Get projection camera
        """
    @typing.overload
    def right(self, right_vec: Vec3) -> None:
        """
        Set right vector
        """
    @typing.overload
    def right(self) -> Vec3:
        """
        Get right vector
        """
    def rotate(self, angle: typing.SupportsFloat | typing.SupportsIndex, axis: Vec3) -> None:
        """
        Rotate camera around axix for angle
        """
    def set_orthographic(self, view_height: typing.SupportsFloat | typing.SupportsIndex, near: typing.SupportsFloat | typing.SupportsIndex, far: typing.SupportsFloat | typing.SupportsIndex) -> None:
        """
        Use an orthographic lens: view height in world units, near and far clipping distances
        """
    def set_perspective(self, fov_y_degrees: typing.SupportsFloat | typing.SupportsIndex, near: typing.SupportsFloat | typing.SupportsIndex, far: typing.SupportsFloat | typing.SupportsIndex) -> None:
        """
        Use a perspective lens: vertical field of view in degrees, near and far clipping distances
        """
    @typing.overload
    def up(self, up_vec: Vec3) -> None:
        """
        Set up vector
        """
    @typing.overload
    def up(self) -> Vec3:
        """
        Get up vector
        """
    @typing.overload
    def width(self, width: typing.SupportsInt | typing.SupportsIndex) -> None:
        """
        Set width
        """
    @typing.overload
    def width(self) -> int:
        """
        Get width
        """
class Object:
    class DrawingStyle:
        """
        Members:
        
          DS_points
        
          DS_lines
        
          DS_triangles
        """
        DS_lines: typing.ClassVar[Object.DrawingStyle]
        DS_points: typing.ClassVar[Object.DrawingStyle]
        DS_triangles: typing.ClassVar[Object.DrawingStyle]
        __members__: typing.ClassVar[dict[str, Object.DrawingStyle]]
        @typing.overload
        def __eq__(self, other: Object.DrawingStyle) -> bool:
            ...
        @typing.overload
        def __eq__(self, other: typing.SupportsInt | typing.SupportsIndex) -> bool:
            ...
        @typing.overload
        def __eq__(self, other: typing.Any) -> bool:
            ...
        def __getstate__(self, /) -> int:
            ...
        def __hash__(self, /) -> int:
            ...
        def __index__(self, /) -> int:
            ...
        def __init__(self, value: typing.SupportsInt | typing.SupportsIndex) -> None:
            ...
        def __int__(self, /) -> int:
            ...
        @typing.overload
        def __ne__(self, other: Object.DrawingStyle) -> bool:
            ...
        @typing.overload
        def __ne__(self, other: typing.SupportsInt | typing.SupportsIndex) -> bool:
            ...
        @typing.overload
        def __ne__(self, other: typing.Any) -> bool:
            ...
        def __repr__(self, /) -> str:
            ...
        def __setstate__(self, state: typing.SupportsInt | typing.SupportsIndex, /) -> None:
            ...
        def __str__(self, /) -> str:
            ...
        @property
        def name(self, /) -> str:
            ...
        @property
        def value(self) -> int:
            ...
    @typing.overload
    def __init__(self, arg0: Buffer) -> None:
        ...
    @typing.overload
    def __init__(self, arg0: Buffer, arg1: ShaderProg) -> None:
        ...
    def blending(self) -> str:
        """
        How the object's colours meet what is drawn already: "opaque", "blend" or "add"
        """
    def buffer(self) -> Buffer:
        """
        Get the object's vertex buffer
        """
    def culling(self) -> str:
        """
        Which faces of the object's triangles are culled: "none", "back" or "front"
        """
    def draw(self) -> None:
        """
        Draw object
        """
    def model_matrix(self) -> Mat4:
        """
        Get the object's model matrix
        """
    def render_order(self) -> int:
        """
        Get the object's render order
        """
    def set_blending(self, mode: str) -> None:
        """
        How the object's colours meet what is drawn already: "opaque" (the default), "blend" (colour times alpha plus what is behind times one minus alpha) or "add" (colour times alpha plus what is behind); blended objects test depth without writing it and are drawn after the opaque ones of their render order, back to front
        """
    def set_culling(self, face: str) -> None:
        """
        Cull the object's triangles by the face they show: "none" (the default: the host's culling), "back" or "front"; counter-clockwise is the front
        """
    def set_drawing_style(self, drawing_style: Object.DrawingStyle) -> None:
        """
        Set object drawing style
        """
    def set_model_matrix(self, matrix: Mat4 | typing_extensions.Buffer | numpy.ndarray[typing.Any, typing.Any]) -> None:
        """
        Set the object's model matrix (a Mat4 or a (4, 4) float array, m[row, col]), which the scene's default callback applies before the camera's
        """
    def set_render_order(self, order: typing.SupportsInt | typing.SupportsIndex) -> None:
        """
        Set the object's render order (an int, 0 by default): a scene draws lower render orders first
        """
    def set_texture(self, sampler_name: str, texture: typing.Any) -> None:
        """
        Bind a tessor.Texture to the program's sampler2D uniform `sampler_name` for every draw of the object (the engine picks the texture unit); several samplers may each have one
        """
    def set_uniform(self, name: str, value: typing.Any) -> None:
        """
        Give the object its own value of a uniform of its program (any value UniformVariable.set takes), uploaded before each of its draws, after the scene's "mvp" and before its callback
        """
    @typing.overload
    def set_uniforms_callback(self, uniform_callback: typing.Callable[[ShaderProg], None] | None) -> None:
        """
        Set callback for uniform definition
        """
    @typing.overload
    def set_uniforms_callback(self) -> typing.Callable[[ShaderProg], None] | None:
        """
        Get callback for uniform definition
        """
    def set_visible(self, flag: bool) -> None:
        """
        Show or hide the object: a hidden object keeps its place and is skipped by every draw, its callback included
        """
    def shader_prog(self) -> ShaderProg:
        """
        Get the object's shader program
        """
    def visible(self) -> bool:
        """
        Whether the object is drawn
        """
class Shader:
    class ShaderType:
        """
        Members:
        
          VERTEX
        
          FRAGMENT
        
          GEOMETRY
        """
        FRAGMENT: typing.ClassVar[Shader.ShaderType]
        GEOMETRY: typing.ClassVar[Shader.ShaderType]
        VERTEX: typing.ClassVar[Shader.ShaderType]
        __members__: typing.ClassVar[dict[str, Shader.ShaderType]]
        @typing.overload
        def __eq__(self, other: Shader.ShaderType) -> bool:
            ...
        @typing.overload
        def __eq__(self, other: typing.SupportsInt | typing.SupportsIndex) -> bool:
            ...
        @typing.overload
        def __eq__(self, other: typing.Any) -> bool:
            ...
        def __getstate__(self, /) -> int:
            ...
        def __hash__(self, /) -> int:
            ...
        def __index__(self, /) -> int:
            ...
        def __init__(self, value: typing.SupportsInt | typing.SupportsIndex) -> None:
            ...
        def __int__(self, /) -> int:
            ...
        @typing.overload
        def __ne__(self, other: Shader.ShaderType) -> bool:
            ...
        @typing.overload
        def __ne__(self, other: typing.SupportsInt | typing.SupportsIndex) -> bool:
            ...
        @typing.overload
        def __ne__(self, other: typing.Any) -> bool:
            ...
        def __repr__(self, /) -> str:
            ...
        def __setstate__(self, state: typing.SupportsInt | typing.SupportsIndex, /) -> None:
            ...
        def __str__(self, /) -> str:
            ...
        @property
        def name(self, /) -> str:
            ...
        @property
        def value(self) -> int:
            ...
    def __init__(self, arg0: str, arg1: Shader.ShaderType) -> None:
        ...
    def id(self) -> int:
        """
        Get shader id
        """
class ShaderProg:
    class UniformVariable:
        @typing.overload
        def set(self, arg0: collections.abc.Sequence[Vec3]) -> None:
            ...
        @typing.overload
        def set(self, arg0: collections.abc.Sequence[typing.SupportsInt | typing.SupportsIndex]) -> None:
            ...
        @typing.overload
        def set(self, arg0: collections.abc.Sequence[typing.SupportsFloat | typing.SupportsIndex]) -> None:
            ...
        @typing.overload
        def set(self, arg0: typing.SupportsInt | typing.SupportsIndex, arg1: typing.SupportsInt | typing.SupportsIndex) -> None:
            ...
        @typing.overload
        def set(self, arg0: typing.SupportsInt | typing.SupportsIndex, arg1: typing.SupportsInt | typing.SupportsIndex) -> None:
            ...
        @typing.overload
        def set(self, arg0: float, arg1: typing.SupportsInt | typing.SupportsIndex) -> None:
            ...
        @typing.overload
        def set(self, arg0: float) -> None:
            ...
        @typing.overload
        def set(self, arg0: typing.SupportsInt | typing.SupportsIndex) -> None:
            ...
        @typing.overload
        def set(self, arg0: Vec3) -> None:
            ...
        @typing.overload
        def set(self, arg0: Mat4) -> None:
            ...
        @typing.overload
        def set(self, arg0: typing_extensions.Buffer | numpy.ndarray[typing.Any, typing.Any]) -> None:
            ...
    @staticmethod
    def create_default() -> ShaderProg:
        """
        Create default shader program
        """
    @staticmethod
    def default_sources() -> tuple[str, str]:
        """
        GLSL sources of the default program: (vertex, fragment)
        """
    def __init__(self, vertex_shader: Shader | None = None, fragment_shader: Shader | None = None, geometry_shader: Shader | None = None) -> None:
        ...
    def bind(self) -> None:
        """
        Bind shader program
        """
    def unbind(self) -> None:
        """
        Unbind shader program
        """
    def uniform_variable(self, name: str) -> ShaderProg.UniformVariable | None:
        """
        Get uniform variable by name
        """
class Buffer:
    @typing.overload
    def __init__(self, arg0: collections.abc.Sequence[Vec3]) -> None:
        ...
    @typing.overload
    def __init__(self, arg0: collections.abc.Sequence[Vec3], arg1: Vec3) -> None:
        ...
    @typing.overload
    def __init__(self, arg0: collections.abc.Sequence[Vec3], arg1: collections.abc.Sequence[Vec3], arg2: Vec3) -> None:
        ...
    @typing.overload
    def __init__(self, arg0: typing_extensions.Buffer | numpy.ndarray[typing.Any, typing.Any]) -> None:
        ...
    @typing.overload
    def __init__(self, arg0: typing_extensions.Buffer | numpy.ndarray[typing.Any, typing.Any], arg1: Vec3) -> None:
        ...
    @typing.overload
    def __init__(self, arg0: typing_extensions.Buffer | numpy.ndarray[typing.Any, typing.Any], arg1: typing_extensions.Buffer | numpy.ndarray[typing.Any, typing.Any], arg2: Vec3) -> None:
        ...
    @typing.overload
    def add_index_buffer(self, indices: collections.abc.Sequence[typing.SupportsInt | typing.SupportsIndex]) -> None:
        """
        Add index buffer
        """
    @typing.overload
    def add_index_buffer(self, indices: typing_extensions.Buffer | numpy.ndarray[typing.Any, typing.Any]) -> None:
        """
        Add index buffer
        """
    def bind(self) -> None:
        """
        Bind buffer
        """
    def disable_vertex_attribs(self) -> None:
        """
        Disable vertex attributes
        """
    def enable_vertex_attribs(self) -> None:
        """
        Enable vertex attributes
        """
    def have_idx_buffer(self) -> bool:
        """
        Is buffer contains index buffer
        """
    def indices_number(self) -> int:
        """
        Get number of indices in buffer
        """
    def read_positions(self) -> numpy.typing.NDArray[numpy.float32]:
        """
        Read the vertex positions back from the GPU as an (N, 3) float32 array
        """
    def set_attribute(self, location: typing.SupportsInt | typing.SupportsIndex, array: typing_extensions.Buffer | numpy.ndarray[typing.Any, typing.Any]) -> None:
        """
        Set a per-vertex attribute of your own at a location other than 0, 3 and 6 from an (N, k) float array, k = 1..4
        """
    def set_vertices(self, *args: typing.Any) -> None:
        """
        Give the buffer new vertices, as many as they are, in any form Buffer() takes; the index list stays, attributes set with set_attribute go with the old vertices
        """
    def unbind(self) -> None:
        """
        Unbind buffer
        """
    @typing.overload
    def update(self, location: typing.SupportsInt | typing.SupportsIndex, values: collections.abc.Sequence[Vec3], offset: typing.SupportsInt | typing.SupportsIndex = 0) -> None:
        """
        Write rows offset... of the attribute at a location (0 positions, 3 colours, 6 vectors, or one set with set_attribute) in place, from a list of Vec3 or an (N, k) float array
        """
    @typing.overload
    def update(self, location: typing.SupportsInt | typing.SupportsIndex, values: typing_extensions.Buffer | numpy.ndarray[typing.Any, typing.Any], offset: typing.SupportsInt | typing.SupportsIndex = 0) -> None:
        """
        Write rows offset... of the attribute at a location (0 positions, 3 colours, 6 vectors, or one set with set_attribute) in place, from a list of Vec3 or an (N, k) float array
        """
    def vertices_number(self) -> int:
        """
        Get number of vertivec in buffer
        """
class BuiltinObjects:
    @staticmethod
    def box(center: Vec3, up: Vec3, right: Vec3, forward: Vec3, color: Vec3, shader_prog: ShaderProg | None = None) -> Object:
        ...
    @staticmethod
    def line(v0: Vec3, v1: Vec3, color: Vec3, shader_prog: ShaderProg | None = None) -> Object:
        ...
    @staticmethod
    def point(position: Vec3, color: Vec3, shader_prog: ShaderProg | None = None) -> Object:
        ...
    @staticmethod
    @typing.overload
    def point_cloud(positions: collections.abc.Sequence[Vec3], color: Vec3, shader_prog: ShaderProg | None = None) -> Object:
        ...
    @staticmethod
    @typing.overload
    def point_cloud(positions: typing_extensions.Buffer | numpy.ndarray[typing.Any, typing.Any], color: Vec3, shader_prog: ShaderProg | None = None) -> Object:
        ...
    @staticmethod
    @typing.overload
    def quad(vertices: collections.abc.Sequence[Vec3], color: Vec3, shader_prog: ShaderProg | None = None) -> Object:
        ...
    @staticmethod
    @typing.overload
    def quad(vertices: typing_extensions.Buffer | numpy.ndarray[typing.Any, typing.Any], color: Vec3, shader_prog: ShaderProg | None = None) -> Object:
        ...
    @staticmethod
    def sphere(center: Vec3, radius: typing.SupportsFloat | typing.SupportsIndex, color: Vec3, detalisation: typing.SupportsInt | typing.SupportsIndex, shader_prog: ShaderProg | None = None) -> Object:
        ...
    @staticmethod
    @typing.overload
    def triangle(vertices: collections.abc.Sequence[Vec3], color: Vec3, shader_prog: ShaderProg | None = None) -> Object:
        ...
    @staticmethod
    @typing.overload
    def triangle(vertices: typing_extensions.Buffer | numpy.ndarray[typing.Any, typing.Any], color: Vec3, shader_prog: ShaderProg | None = None) -> Object:
        ...
class UserMouseCamera:
    def __init__(self, arg0: Camera) -> None:
        ...
    def process_cursore_movement(self, x_pos: typing.SupportsInt | typing.SupportsIndex, y_pos: typing.SupportsInt | typing.SupportsIndex) -> None:
        """
        Process cursore movement. Need to be placed in function, that track cursore movement. Function get current cursore position
        """
    def process_keyboard(self, key_buffer: typing.Annotated[collections.abc.Sequence[bool], "FixedSize(256)"]) -> None:
        """
        Process presseg keys
        """
    def process_mouse_press(self, x_pos: typing.SupportsInt | typing.SupportsIndex, y_pos: typing.SupportsInt | typing.SupportsIndex, is_left_button: bool, is_pressed: bool) -> None:
        """
        Detect mouse press
        """
    def process_wheel(self, scrolls_count: typing.SupportsInt | typing.SupportsIndex) -> None:
        """
        Process mouse wheel scrolls
        """
