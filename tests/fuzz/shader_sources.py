"""GLSL sources the fuzzer compiles: stages that link with each other in
several ways, stages that compile but do not link together, and texts that do
not compile or do not even convert to a C++ string."""

# A vertex stage that feeds its colour to `output`: the fragment stage's input,
# or the geometry stage's.
VERTEX_TEMPLATE = """#version 420
layout ( location = 0 ) in vec3 pos;
layout ( location = 3 ) in vec3 col;
layout ( location = 6 ) in vec3 vec;
out vec3 {output};
uniform mat4 mvp;
void main() {{ {output} = col + vec; gl_Position = mvp * vec4(pos, 1.0f); }}"""

VERTEX = VERTEX_TEMPLATE.format(output="out_col")
VERTEX_TO_GEOMETRY = VERTEX_TEMPLATE.format(output="vs_col")

FRAGMENT = """#version 420
in vec3 out_col;
layout ( location = 0 ) out vec4 color;
void main() { color = vec4(out_col, 1.0f); }"""

# Every kind of uniform the setters know, float, matrix and vector arrays, a uniform block whose
# member is an array, and a block with two members.
FRAGMENT_UNIFORMS = """#version 420
in vec3 out_col;
uniform float u_float;
uniform int u_int;
uniform uint u_uint;
uniform vec2 u_vec2;
uniform vec3 u_vec3;
uniform vec4 u_vec4;
uniform mat2 u_mat2;
uniform mat3 u_mat3;
uniform sampler2D u_sampler;
uniform samplerCube u_cube;
uniform float u_farr[3];
uniform ivec2 u_ivec2;
uniform mat4 u_mat4s[2];
uniform vec4 u_vec4s[3];
layout(std140) uniform u_block { vec3 items[4]; };
layout(std140) uniform u_pair { vec4 first; float second; };
layout ( location = 0 ) out vec4 color;
void main()
{
   vec3 sum = out_col * u_vec3 + u_mat3 * vec3(u_float) + items[1] + vec3(u_farr[2]) + first.xyz * second;
   vec2 turned = u_mat2 * u_vec2 + vec2(u_ivec2);
   color = vec4(sum + vec3(turned, u_vec4.w), float(u_int) + float(u_uint)) + u_mat4s[0] * u_vec4s[2]
         + u_mat4s[1] * (u_vec4s[0] + u_vec4s[1])
         + texture(u_sampler, vec2(0.5)) + texture(u_cube, vec3(0.0, 0.0, 1.0));
}"""

# A uniform name longer than the usual name buffers, and an atomic counter,
# which has no location and belongs to no block.
FRAGMENT_ODD_UNIFORMS = """#version 420
in vec3 out_col;
uniform float a_uniform_name_that_is_longer_than_thirty_characters;
layout(binding = 0, offset = 0) uniform atomic_uint counter;
layout(std140) uniform blocks { vec4 tint; } block_array[2];
layout ( location = 0 ) out vec4 color;
void main()
{
   atomicCounterIncrement(counter);
   color = vec4(out_col * a_uniform_name_that_is_longer_than_thirty_characters, 1.0) + block_array[1].tint;
}"""

# A geometry stage passing on each primitive of `count` vertices as it came.
GEOMETRY_TEMPLATE = """#version 420
layout({input}) in;
layout({output}, max_vertices = {count}) out;
in vec3 vs_col[];
out vec3 out_col;
void main()
{{
   for (int i = 0; i < {count}; ++i) {{ out_col = vs_col[i]; gl_Position = gl_in[i].gl_Position; EmitVertex(); }}
   EndPrimitive();
}}"""

GEOMETRY_TRIANGLES = GEOMETRY_TEMPLATE.format(input="triangles", output="triangle_strip", count=3)
GEOMETRY_POINTS = GEOMETRY_TEMPLATE.format(input="points", output="points", count=1)

# Compiles, but reads an input that no other stage writes: linking fails.
FRAGMENT_UNMATCHED = """#version 420
in vec4 nobody_writes_this;
layout ( location = 0 ) out vec4 color;
void main()
{
   color = nobody_writes_this;
}"""

VERTEX_NO_OUTPUTS = """#version 420
void main()
{
   gl_Position = vec4(0.0, 0.0, 0.0, 1.0);
}"""

SOURCES = {
    "vertex": VERTEX,
    "fragment": FRAGMENT,
    "fragment_uniforms": FRAGMENT_UNIFORMS,
    "fragment_odd_uniforms": FRAGMENT_ODD_UNIFORMS,
    "vertex_to_geometry": VERTEX_TO_GEOMETRY,
    "geometry_triangles": GEOMETRY_TRIANGLES,
    "geometry_points": GEOMETRY_POINTS,
    "fragment_unmatched": FRAGMENT_UNMATCHED,
    "vertex_no_outputs": VERTEX_NO_OUTPUTS,
    "syntax_error": "#version 420\nvoid main( {",
    "empty": "",
    "garbage": "hello, shader",
    "no_version": "void main() { gl_Position = vec4(0.0); }",
    "nul_inside": VERTEX[:40] + "\0" + VERTEX[40:],
    "unicode_comment": "#version 420\n// \u00e9t\u00e9 \u2713 \U0001f600\nvoid main() { gl_Position = vec4(0.0); }",
    "lone_surrogate": "#version 420\n// \ud800\nvoid main() {}",
    "long_comment": "#version 420\n//" + "x" * 200_000 + "\nvoid main() { gl_Position = vec4(0.0); }",
    "long_error": "#version 420\n" + "undeclared_name;\n" * 3000,
}
