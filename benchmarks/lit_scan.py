"""Lit and physically based programs on a real-sized scan, beside a minimal
moderngl Blinn-Phong of the same vertices through the same matrix.

    python3 benchmarks/lit_scan.py [--rounds N] [--rings R] [--sides S]

The scan is the demo's torus knot (tessor.demo_mesh: 36,661 vertices and
72,000 triangles at the defaults), positions and normals each in a buffer of
their own, 32-bit indices, under a model matrix that turns, scales and moves
it, framed at 640 × 480 without multisampling, in one process on one EGL
context. The paths take turns, in a shuffled order every round:

  moderngl   a minimal Blinn-Phong: one directional light; "mvp", "model",
             "normal_matrix", the eye and the light as uniforms; normals as
             an attribute; the program and vertex array bound and drawn
  lit        Engine.redraw() of the object drawn with tessor.lit_program(),
             set to one light (the same one) as the minimal program has
  lit lean   the same with tessor.lit_program(texture=False, scalars=False,
             alpha_cutoff=False, point_lights=False, face_normals=False):
             the features a scan with normals does not use left out
  lit default  the same with the lit program's default lights (two, following
             the camera)
  pbr        Engine.redraw() with tessor.pbr_program(), the default lights

Each figure is the median of the rounds, each picture ended with glFinish.
Targets: lit ≤ 1.2 × moderngl, pbr ≤ 1.5 × lit. Builds what it runs first
(Release, in build/bench).
"""

import argparse

from bench_common import built_context, interleaved_medians

WIDTH, HEIGHT = 640, 480
# What a scan needs: its own normals, no texture, no colour map, no cut-off, directional lights.
LEAN = {"texture": False, "scalars": False, "alpha_cutoff": False, "point_lights": False, "face_normals": False}
LIGHT = (0.4, 0.8, 0.45)

MINIMAL_VERTEX = """#version 420
layout ( location = 0 ) in vec3 pos;
layout ( location = 7 ) in vec3 normal;
uniform mat4 mvp;
uniform mat4 model;
uniform mat3 normal_matrix;
out vec3 world_pos;
out vec3 world_normal;
void main()
{
   world_pos = (model * vec4(pos, 1.0)).xyz;
   world_normal = normal_matrix * normal;
   gl_Position = mvp * vec4(pos, 1.0);
}"""

MINIMAL_FRAGMENT = """#version 420
in vec3 world_pos;
in vec3 world_normal;
uniform vec3 eye;
uniform vec3 light;
uniform vec3 base;
layout ( location = 0 ) out vec4 color;
void main()
{
   vec3 n = normalize(world_normal);
   vec3 v = normalize(eye - world_pos);
   vec3 l = normalize(light);
   float lambert = max(dot(n, l), 0.0);
   float highlight = pow(max(dot(n, normalize(l + v)), 0.0), 32.0);
   color = vec4(base * (0.25 + lambert) + 0.25 * highlight, 1.0);
}"""


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rounds", type=int, default=41)
    parser.add_argument("--rings", type=int, default=600)
    parser.add_argument("--sides", type=int, default=60)
    args = parser.parse_args()

    context = built_context(WIDTH, HEIGHT)
    import moderngl
    import numpy as np
    from OpenGL import GL

    import tspy
    import tessor
    from tessor.demo_mesh import knot_arrays

    try:
        arrays = knot_arrays(args.rings, args.sides)
        positions, normals = arrays["positions"], arrays["normals"]
        indices = arrays["faces"].reshape(-1)

        # Turned, scaled unevenly and moved: the normal matrix is not the model's rotation.
        angle = np.radians(35.0)
        model = np.eye(4, dtype=np.float32)
        model[:3, :3] = np.array([[np.cos(angle), 0, np.sin(angle)], [0, 1, 0], [-np.sin(angle), 0, np.cos(angle)]]) \
            @ np.diag([1.2, 0.9, 1.0])
        model[:3, 3] = (0.3, -0.2, 0.5)

        loader = tspy.Engine()  # loads GL for the buffer made before the engines of the paths
        buffer = tspy.Buffer(positions)
        buffer.set_attribute(7, normals)
        buffer.add_index_buffer(indices)
        programs = {"lit": tessor.lit_program(), "lit lean": tessor.lit_program(**LEAN),
                    "lit default": tessor.lit_program(), "pbr": tessor.pbr_program()}
        for name in ("lit", "lit lean"):
            tessor.set_lights(programs[name], [tessor.DirectionalLight(LIGHT)])
        # An engine per path, each drawing one scene of the one object with its program.
        engines = {}
        for name, program in programs.items():
            tessor.set_uniforms(program, color_source=0, base_color=np.array([(0.8, 0.6, 0.4, 1.0)], np.float32))
            engine, frame, scene = tspy.Engine(), tspy.Frame(), tspy.Scene()
            engine.add_frame(frame)
            frame.add_scene(scene)
            obj = tspy.Object(buffer, program)
            obj.set_drawing_style(tspy.Object.DrawingStyle.DS_triangles)
            obj.set_model_matrix(model)
            scene.add_object(obj)
            engine.resize(WIDTH, HEIGHT)
            camera = scene.get_camera()
            camera.set_perspective(45.0, 0.1, 100.0)
            tessor.frame(camera, [obj])
            engines[name] = (engine, frame, scene, obj)
        engines["lit"][0].redraw()

        def uploaded(program, name, count):
            """The values the engine last gave a uniform of `program`, as GL keeps them (column-major)."""
            program.bind()
            gl_name = GL.glGetIntegerv(GL.GL_CURRENT_PROGRAM)
            values = np.zeros(count, dtype=np.float32)
            GL.glGetUniformfv(gl_name, GL.glGetUniformLocation(gl_name, name), values)
            program.unbind()
            return values

        ctx = moderngl.create_context()  # takes over the current context
        minimal = ctx.program(vertex_shader=MINIMAL_VERTEX, fragment_shader=MINIMAL_FRAGMENT)
        # The very matrices and eye the engine gave the lit program.
        for name, count in (("mvp", 16), ("model", 16), ("normal_matrix", 9)):
            minimal[name].write(uploaded(programs["lit"], name, count).tobytes())
        minimal["eye"].value = tuple(float(c) for c in uploaded(programs["lit"], "camera_position", 3))
        minimal["light"].value = LIGHT
        minimal["base"].value = (0.8, 0.6, 0.4)
        vertex_array = ctx.vertex_array(minimal, [(ctx.buffer(positions), "3f", "pos"),
                                                  (ctx.buffer(normals), "3f", "normal")], ctx.buffer(indices),
                                        index_element_size=4)

        def moderngl_picture():
            ctx.viewport = (0, 0, WIDTH, HEIGHT)
            ctx.clear(0.1, 0.1, 0.12, 1.0)
            ctx.enable(moderngl.DEPTH_TEST)
            vertex_array.render(moderngl.TRIANGLES)
            ctx.disable(moderngl.DEPTH_TEST)

        def covered(draw):
            """Pixels unlike the bottom left corner's (the background's) in the picture `draw` makes."""
            draw()
            GL.glFinish()
            pixels = np.frombuffer(GL.glReadPixels(0, 0, WIDTH, HEIGHT, GL.GL_RGB, GL.GL_UNSIGNED_BYTE), np.uint8)
            pixels = pixels.reshape(-1, 3)
            return int((pixels != pixels[0]).any(axis=1).sum())

        calls = {"moderngl": moderngl_picture, **{name: engines[name][0].redraw for name in programs}}
        coverage = {name: covered(call) for name, call in calls.items()}
        medians = interleaved_medians(calls, args.rounds, GL.glFinish)
        ctx.release()
    finally:
        context.destroy()

    ms = {name: value * 1e3 for name, value in medians.items()}
    print(f"Scan of {len(positions):,} vertices and {len(indices) // 3:,} triangles at {WIDTH}x{HEIGHT}, "
          f"no multisampling; medians of {args.rounds} rounds, the paths taking turns")
    print(f"{'path':<40}{'ms':>9}{'ratio':>9}{'pixels':>9}")
    rows = [("moderngl Blinn-Phong, one light", "moderngl", "moderngl"),
            ("tessor.lit_program(), one light", "lit", "moderngl"),
            ("lit_program(**LEAN), one light", "lit lean", "moderngl"),
            ("tessor.lit_program(), default lights", "lit default", "moderngl"),
            ("tessor.pbr_program() (ratio to lit)", "pbr", "lit default")]
    for label, name, base in rows:
        print(f"{label:<40}{ms[name]:>9.2f}{ms[name] / ms[base]:>9.2f}{coverage[name]:>9,}")
    print(f"LEAN = {LEAN}")
    print(f"targets: lit / moderngl <= 1.2 (measured {ms['lit'] / ms['moderngl']:.2f}, "
          f"lean {ms['lit lean'] / ms['moderngl']:.2f}); "
          f"pbr / lit <= 1.5 (measured {ms['pbr'] / ms['lit default']:.2f})")


if __name__ == "__main__":
    main()
