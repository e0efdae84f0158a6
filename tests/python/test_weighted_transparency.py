"""Weighted blended order-independent transparency (Scene.set_transparency("weighted")):
pictures compared with the weighted blended formula computed in numpy, the same
for every order the objects were added in, blended layers hidden behind opaque
ones, in every kind of framebuffer a scene draws into."""

import itertools

import numpy as np
import pytest
import tspy

import tessor
from OpenGL import GL
from tessor.materials.shader_source import attribute_header
from helpers import SURFACE_SIZE, run_program, x_env
from render_helpers import V
from test_record import read_back
from weighted_scene import (BACKGROUND, BLENDED, HEIGHT, HIDDEN, WIDTH, assert_weighted_picture, covers, fill_scene,
                            make_program, quad, reference)


@pytest.fixture(scope="module")
def quad_program(gl_context, engine):
    return make_program()


@pytest.fixture
def restore_context(gl_context):
    """Each Offscreen makes its own context current: the session's comes back after."""
    yield
    gl_context.make_current()


def offscreen(samples, blended):
    renderer = tessor.Offscreen(WIDTH, HEIGHT, samples=samples)
    renderer.frame.set_background_color(V(*BACKGROUND))
    fill_scene(renderer.scene, make_program(), blended)
    return renderer


@pytest.mark.parametrize("samples", [0, 4])
def test_every_order_gives_the_weighted_picture(restore_context, samples):
    pictures = []
    for order in itertools.permutations(range(3)):
        with offscreen(samples, [BLENDED[i] for i in order] + [HIDDEN]) as renderer:
            pictures.append(renderer.render())
    for picture in pictures[1:]:
        assert np.array_equal(picture, pictures[0])
    assert_weighted_picture(pictures[0])
    # Every layer shows: each blended colour is seen somewhere on its own.
    for _, _, rgb, alpha in BLENDED:
        alone = np.round((np.asarray(rgb) * alpha + np.asarray(BACKGROUND) * (1 - alpha)) * 255)
        assert (np.abs(pictures[0][..., :3].astype(int) - alone).max(axis=-1) <= 2).any()


@pytest.mark.parametrize("first", [False, True])
def test_added_light_goes_over_the_weighted_layer(restore_context, first):
    # An "add" square in front of the red layer, added before or after the
    # "blend" ones: its colour x alpha lands on the weighted picture.
    rect, z, colour, alpha = (-0.875, -0.625, -0.25, 0.625), -0.25, (0.25, 0.25, 0.25), 0.5
    with offscreen(0, []) as renderer:
        light = quad(make_program(), (rect, z, colour, alpha), blended=False)
        light.set_blending("add")
        if first:
            renderer.scene.add_object(light)
        for layer in BLENDED:
            renderer.scene.add_object(quad(make_program(), layer, blended=True))
        if not first:
            renderer.scene.add_object(light)
        pixels = renderer.render()
    expected = reference(WIDTH, HEIGHT) + np.round(covers(rect, WIDTH, HEIGHT) * alpha * colour[0] * 255)[..., None]
    assert np.abs(pixels[..., :3].astype(int) - np.minimum(expected, 255)).max() <= 2


def test_picture_does_not_depend_on_distances(restore_context):
    # The blended quads swapped in depth: drawn sorted the picture changes,
    # weighted it does not.
    with offscreen(0, BLENDED) as renderer:
        first = renderer.render()
    with offscreen(0, [(rect, -z, rgb, alpha) for rect, z, rgb, alpha in BLENDED]) as renderer:
        second = renderer.render()
        renderer.scene.set_transparency("sorted")
        sorted_picture = renderer.render()
    assert np.array_equal(first, second)
    assert not np.array_equal(sorted_picture, second)


def draw_frame(program, width, height, callbacks=False):
    """Draws the scene weighted into the bound framebuffer through a frame of its
    own; with `callbacks`, each blended quad sets its alpha from a Python
    uniforms callback (which the pass runs once per target)."""
    frame, scene = tspy.Frame(), tspy.Scene()
    frame.add_scene(scene)
    frame.set_background_color(V(*BACKGROUND))
    blended = fill_scene(scene, program, BLENDED + [HIDDEN])
    if callbacks:
        for obj, (_, _, _, alpha) in zip(blended, BLENDED + [HIDDEN]):
            obj.set_uniforms_callback(lambda program, alpha=alpha: program.uniform_variable("alpha").set(alpha))
    frame.resize(width, height)
    frame.draw()
    return frame


# What a weighted draw must give back to its host as it found it.
HOST_STATE = [
    ("draw framebuffer", GL.GL_DRAW_FRAMEBUFFER_BINDING), ("read framebuffer", GL.GL_READ_FRAMEBUFFER_BINDING),
    ("blend", GL.GL_BLEND), ("blend source", GL.GL_BLEND_SRC_RGB), ("blend destination", GL.GL_BLEND_DST_RGB),
    ("depth mask", GL.GL_DEPTH_WRITEMASK), ("colour mask", GL.GL_COLOR_WRITEMASK),
    ("active texture", GL.GL_ACTIVE_TEXTURE), ("texture", GL.GL_TEXTURE_BINDING_2D),
    ("multisampled texture", GL.GL_TEXTURE_BINDING_2D_MULTISAMPLE), ("cull face", GL.GL_CULL_FACE),
    ("viewport", GL.GL_VIEWPORT), ("program", GL.GL_CURRENT_PROGRAM), ("vertex array", GL.GL_VERTEX_ARRAY_BINDING),
    ("scissor test", GL.GL_SCISSOR_TEST), ("scissor box", GL.GL_SCISSOR_BOX),
]


def host_state():
    return {name: np.asarray(GL.glGetIntegerv(key)).tolist() for name, key in HOST_STATE}


@pytest.mark.parametrize("callbacks", [False, True])
def test_the_window_framebuffer_copies_its_depth(gl, quad_program, callbacks):
    # The session's surface is a default framebuffer: its depth is copied, not attached.
    GL.glViewport(0, 0, SURFACE_SIZE, SURFACE_SIZE)
    before = host_state()
    frame = draw_frame(quad_program, SURFACE_SIZE, SURFACE_SIZE, callbacks)
    assert host_state() == before
    assert_weighted_picture(tessor.read_pixels(SURFACE_SIZE, SURFACE_SIZE))
    del frame


def test_an_error_in_the_layer_gives_the_framebuffer_back(gl, quad_program):
    frame, scene = tspy.Frame(), tspy.Scene()
    frame.add_scene(scene)
    blended = fill_scene(scene, quad_program, BLENDED)

    def fail(program):
        raise ZeroDivisionError("from a callback")

    blended[1].set_uniforms_callback(fail)
    GL.glViewport(0, 0, SURFACE_SIZE, SURFACE_SIZE)
    before = host_state()
    with pytest.raises(ZeroDivisionError, match="from a callback"):
        frame.draw()
    after = host_state()
    for name in ("draw framebuffer", "read framebuffer", "colour mask", "active texture", "texture", "viewport"):
        assert after[name] == before[name], name
    # The next draw is whole again.
    blended[1].set_uniforms_callback(None)
    frame.draw()
    assert host_state() == before


class HostFramebuffer:
    """A host's framebuffer object of the picture's size whose colour and depth
    are textures: single-sampled, or multisampled at sample locations of their
    own, which no renderbuffer shares (the pass then copies the depth)."""

    def __init__(self, samples):
        self.samples = samples
        self.target = GL.GL_TEXTURE_2D_MULTISAMPLE if samples else GL.GL_TEXTURE_2D
        self.framebuffers = [GL.glGenFramebuffers(1) for _ in range(2)]
        self.textures = [GL.glGenTextures(1) for _ in range(2)]
        self.resolved = GL.glGenRenderbuffers(1)
        formats = ((GL.GL_RGBA8, GL.GL_RGBA, GL.GL_COLOR_ATTACHMENT0),
                   (GL.GL_DEPTH_COMPONENT24, GL.GL_DEPTH_COMPONENT, GL.GL_DEPTH_ATTACHMENT))
        GL.glBindFramebuffer(GL.GL_FRAMEBUFFER, self.framebuffers[1])
        GL.glBindRenderbuffer(GL.GL_RENDERBUFFER, self.resolved)
        GL.glRenderbufferStorage(GL.GL_RENDERBUFFER, GL.GL_RGBA8, WIDTH, HEIGHT)
        GL.glFramebufferRenderbuffer(GL.GL_FRAMEBUFFER, GL.GL_COLOR_ATTACHMENT0, GL.GL_RENDERBUFFER, self.resolved)
        GL.glBindFramebuffer(GL.GL_FRAMEBUFFER, self.framebuffers[0])
        for texture, (internal, base, attachment) in zip(self.textures, formats):
            GL.glBindTexture(self.target, texture)
            if samples:
                GL.glTexImage2DMultisample(self.target, samples, internal, WIDTH, HEIGHT, GL.GL_FALSE)
            else:
                GL.glTexImage2D(self.target, 0, internal, WIDTH, HEIGHT, 0, base, GL.GL_UNSIGNED_BYTE, None)
            GL.glFramebufferTexture(GL.GL_FRAMEBUFFER, attachment, texture, 0)
            GL.glBindTexture(self.target, 0)
        assert GL.glCheckFramebufferStatus(GL.GL_FRAMEBUFFER) == GL.GL_FRAMEBUFFER_COMPLETE

    def picture(self):
        GL.glBindFramebuffer(GL.GL_READ_FRAMEBUFFER, self.framebuffers[0])
        GL.glBindFramebuffer(GL.GL_DRAW_FRAMEBUFFER, self.framebuffers[1])
        GL.glBlitFramebuffer(0, 0, WIDTH, HEIGHT, 0, 0, WIDTH, HEIGHT, GL.GL_COLOR_BUFFER_BIT, GL.GL_NEAREST)
        GL.glBindFramebuffer(GL.GL_READ_FRAMEBUFFER, self.framebuffers[1])
        return tessor.read_pixels(WIDTH, HEIGHT)

    def close(self):
        GL.glBindFramebuffer(GL.GL_FRAMEBUFFER, 0)
        GL.glDeleteFramebuffers(2, self.framebuffers)
        GL.glDeleteTextures(2, self.textures)
        GL.glDeleteRenderbuffers(1, [self.resolved])


@pytest.mark.parametrize("samples", [0, 4])
def test_host_framebuffers_with_depth_textures(gl, quad_program, samples):
    host = HostFramebuffer(samples)
    try:
        GL.glViewport(0, 0, WIDTH, HEIGHT)
        before = host_state()
        frame = draw_frame(quad_program, WIDTH, HEIGHT)
        assert host_state() == before
        assert_weighted_picture(host.picture())
        del frame
    finally:
        host.close()


@pytest.mark.parametrize("program, env", [
    pytest.param("weighted_window", {}, id="window"),  # its own framebuffer: the depth is copied
    pytest.param("weighted_widget", {"QT_QPA_PLATFORM": "xcb"}, id="qt"),  # Qt's framebuffer object
])
@pytest.mark.parametrize("samples", [0, 4])
def test_hosts_show_the_weighted_picture(display, tmp_path, program, env, samples):
    result = run_program(program, samples, tmp_path / "picture.npy", timeout=300, env=x_env(display, env))
    assert result.returncode == 0, result.stderr
    assert_weighted_picture(np.load(tmp_path / "picture.npy"))


def test_record_writes_weighted_pictures(restore_context, tmp_path):
    with offscreen(4, BLENDED) as renderer:
        assert renderer.record(tmp_path / "weighted.mkv", 2, progress=False) == 2
    pictures = read_back(tmp_path / "weighted.mkv", tmp_path / "pictures")
    assert len(pictures) == 2
    # Compressed: all but the pixels along edges within what the codec changes.
    assert (np.abs(pictures[1] - reference(WIDTH, HEIGHT)).max(axis=-1) <= 12).mean() > 0.9


# Programs placing squares by the engine's mvp: the first as the engine reads it
# (its fragments inside the squares' screen box, where the pass then works
# alone), the second the same placement spelled otherwise (the whole viewport).
PLACED = "void main() { gl_Position = mvp * vec4(pos, 1.0); }"
PLACED_OTHERWISE = "void main() { gl_Position = mvp * vec4(pos.xyz, 1.0); }"
# Declares mvp and moves every vertex away from where mvp puts it: in the
# vertex shader, or placed there and moved by a geometry stage.
MOVED = "uniform vec2 shift;\nvoid main() { gl_Position = mvp * vec4(pos, 1.0); gl_Position.xy += shift * gl_Position.w; }"
MOVING_GEOMETRY = """#version 420
layout(triangles) in;
layout(triangle_strip, max_vertices = 3) out;
uniform vec2 shift;
void main() {
    for (int i = 0; i < 3; ++i) {
        gl_Position = gl_in[i].gl_Position + vec4(shift * gl_in[i].gl_Position.w, 0.0, 0.0);
        EmitVertex();
    }
}
"""


def placed_squares(scene, main, squares, geometry=None):
    """Blended squares of a unit's side (about 18 pixels) in front of the camera, drawn by a program whose
    vertex shader ends in `main` (and with a `geometry` stage, if given); each square is (centre x, centre y,
    colour, alpha), opaque and half a unit nearer the camera where alpha is 1. Returns the program."""
    vertex = attribute_header(["position"]) + "uniform mat4 mvp;\n" + main
    fragment = "#version 420\nuniform vec4 tint;\nlayout(location = 0) out vec4 color;\nvoid main() { color = tint; }\n"
    program = tspy.ShaderProg(tspy.Shader(vertex, tspy.Shader.ShaderType.VERTEX),
                              tspy.Shader(fragment, tspy.Shader.ShaderType.FRAGMENT),
                              geometry and tspy.Shader(geometry, tspy.Shader.ShaderType.GEOMETRY))
    scene.set_transparency("weighted")
    camera = scene.get_camera()
    camera.pos(V(0, 0, 2))
    camera.look_at(V(0, 0, 0))
    for x, y, colour, alpha in squares:
        z = 0.5 if alpha == 1 else 0.0
        corners = [V(x - 0.5, y - 0.5, z), V(x + 0.5, y - 0.5, z), V(x + 0.5, y + 0.5, z), V(x - 0.5, y + 0.5, z)]
        square = tspy.Buffer(corners, V(1, 1, 1))
        square.add_index_buffer([0, 1, 2, 0, 2, 3])
        obj = tspy.Object(square, program)
        obj.set_drawing_style(tspy.Object.DrawingStyle.DS_triangles)
        obj.set_uniform("tint", np.array([[*colour, alpha]], np.float32))
        obj.set_blending("blend" if alpha < 1 else "opaque")
        scene.add_object(obj)
    return program


SQUARES = [(-0.25, 0.0, (1.0, 0.0, 0.0), 0.5), (0.25, 0.25, (0.0, 1.0, 0.0), 0.25), (0.0, -0.25, (0.0, 0.0, 1.0), 0.75)]


@pytest.mark.parametrize("samples", [0, 4])
@pytest.mark.parametrize("host_scissor", [None, (0, 0, WIDTH // 2, HEIGHT // 2 + 5)])
def test_the_screen_box_of_placed_squares_changes_no_pixel(restore_context, samples, host_scissor):
    # A host's own scissor box, cutting through the squares, holds for the layer too.
    pictures = []
    for main in (PLACED, PLACED_OTHERWISE):
        with tessor.Offscreen(WIDTH, HEIGHT, samples=samples) as renderer:
            renderer.frame.set_background_color(V(*BACKGROUND))
            placed_squares(renderer.scene, main, SQUARES)
            pictures.append(renderer.render())
            if host_scissor:
                GL.glEnable(GL.GL_SCISSOR_TEST)
                GL.glScissor(*host_scissor)
                renderer.frame.set_background_color(V(1, 1, 1))
                pictures[-1] = renderer.render()
                assert GL.glGetIntegerv(GL.GL_SCISSOR_BOX).tolist() == list(host_scissor)
                GL.glDisable(GL.GL_SCISSOR_TEST)
    assert np.array_equal(pictures[0], pictures[1])
    # The layer is there, and not everywhere, in what was drawn.
    drawn, background = pictures[0][..., :3], np.round(np.asarray(BACKGROUND) * 255)
    if host_scissor:
        drawn, background = drawn[HEIGHT - host_scissor[3]:, :host_scissor[2]], 255
    assert (drawn != background).any(axis=-1).mean() > 0.1
    assert (drawn == background).all(axis=-1).any()


def test_the_window_framebuffer_copies_the_depth_of_the_screen_box(gl):
    # The session's surface copies its depth: an opaque square in front of
    # the layer hides part of it boxed as it does on the whole viewport.
    in_front = [(0.5, -0.5, (0.0, 0.0, 0.0), 1.0)]
    pictures = []
    for main in (PLACED, PLACED_OTHERWISE):
        frame, scene = tspy.Frame(), tspy.Scene()
        frame.add_scene(scene)
        frame.set_background_color(V(*BACKGROUND))
        keep = [placed_squares(scene, main, in_front + SQUARES)]
        frame.resize(SURFACE_SIZE, SURFACE_SIZE)
        GL.glViewport(0, 0, SURFACE_SIZE, SURFACE_SIZE)
        frame.draw()
        pictures.append(tessor.read_pixels(SURFACE_SIZE, SURFACE_SIZE))
        del frame, scene, keep
    assert np.array_equal(pictures[0], pictures[1])
    assert (pictures[0][..., :3] == 0).all(axis=-1).any()


@pytest.mark.parametrize("main, geometry", [(MOVED, None), (PLACED, MOVING_GEOMETRY)], ids=["vertex", "geometry"])
def test_a_program_that_moves_its_vertices_is_drawn_where_it_puts_them(restore_context, main, geometry):
    # One square shifted by half the picture to the right, beyond where its
    # buffer's bounds would put it: weighted it shows as one layer drawn sorted does.
    pictures = {}
    for method in ("sorted", "weighted"):
        with tessor.Offscreen(WIDTH, HEIGHT, samples=0) as renderer:
            renderer.frame.set_background_color(V(*BACKGROUND))
            program = placed_squares(renderer.scene, main, SQUARES[:1], geometry)
            renderer.scene.set_transparency(method)
            program.bind()
            program.uniform_variable("shift").set(np.array([[1.0, 0.0]], np.float32))
            program.unbind()
            pictures[method] = renderer.render()
    assert np.abs(pictures["weighted"].astype(int) - pictures["sorted"]).max() <= 1
    red = pictures["weighted"][..., 0] > 150
    assert red[:, WIDTH // 2:].any() and red[:, WIDTH - 4:].any()


@pytest.mark.parametrize("method", ["sorted", "weighted"])
def test_transparency_reads_what_was_set(method):
    scene = tspy.Scene()
    assert scene.transparency() == "sorted"
    scene.set_transparency(method)
    assert scene.transparency() == method


@pytest.mark.parametrize("value, error, text", [
    ("Weighted", ValueError, "transparency method must be \"sorted\" or \"weighted\", not 'Weighted'"),
    ("", ValueError, "transparency method must be \"sorted\" or \"weighted\", not ''"),
    (1, TypeError, "set_transparency(): incompatible function arguments"),
    (None, TypeError, "set_transparency(): incompatible function arguments"),
])
def test_bad_methods_are_refused_and_change_nothing(value, error, text):
    scene = tspy.Scene()
    scene.set_transparency("weighted")
    with pytest.raises(error) as raised:
        scene.set_transparency(value)
    assert str(raised.value).startswith(text)
    assert scene.transparency() == "weighted"
