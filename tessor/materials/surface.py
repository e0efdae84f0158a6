"""Where a surface is and which way it faces, in world space: the piece of
GLSL the lit and physically based programs share.

The vertex stage takes the position through the engine's `model` matrix and
the normal through its `normal_matrix` (the inverse transpose of the model
matrix's upper 3×3, computed once per object on the CPU), so a surface is
lit right under any model matrix, turned, scaled unevenly or moved, with no
matrix inverse in a shader. Normals come from location 6 (the buffer's
vectors) or 7 (a buffer of their own); the other location reads zero. A
buffer with neither is lit by each face's own normal, from the screen-space
derivatives of its world position.
"""

from typing import Any, Dict

SURFACE_ATTRIBUTES = ("position", "vectors", "normal")

SURFACE_VERTEX = """
uniform mat4 mvp;
uniform mat4 model;
uniform mat3 normal_matrix;
uniform vec3 camera_position;
uniform mat4 view;
uniform mat4 projection;
out vec3 v_world_pos;
out vec3 v_world_normal;
flat out vec4 v_eye;
"""

SURFACE_VERTEX_MAIN = """
   v_world_pos = (model * vec4(pos, 1.0)).xyz;
   v_world_normal = normal_matrix * (vec + normal);
   gl_Position = mvp * vec4(pos, 1.0);
   // Towards the viewer from p is v_eye.xyz - v_eye.w * p: from the camera's
   // position for a perspective lens; along view's third row (the camera's
   // +z) from everywhere for an orthographic one, whose projection has 1
   // where a perspective one has 0.
   float orthographic = projection[3][3];
   v_eye = vec4(mix(camera_position, vec3(view[0][2], view[1][2], view[2][2]), orthographic), 1.0 - orthographic);
"""

# `surface_normal(v)`: the unit normal on the side facing `v` (towards the
# viewer), so open meshes and two-sided faces are lit on the side that is seen.
SURFACE_FRAGMENT = """
in vec3 v_world_pos;
in vec3 v_world_normal;
flat in vec4 v_eye;
// The unit direction from the world point p towards the viewer. Worked out
// from values the vertex stage hands on: llvmpipe runs a fragment shader's
// arithmetic on uniforms for every pixel.
vec3 to_eye(vec3 p)
{
   return normalize(v_eye.xyz - v_eye.w * p);
}
vec3 surface_normal(vec3 v)
{
#ifdef NO_FACE_NORMALS
   vec3 n = normalize(v_world_normal);
   return dot(n, v) < 0.0 ? -n : n;
#else
   if (dot(v_world_normal, v_world_normal) > 1e-20) {
      vec3 n = normalize(v_world_normal);
      return dot(n, v) < 0.0 ? -n : n;
   }
   // The cross product of the two screen directions faces the viewer.
   return normalize(cross(dFdx(v_world_pos), dFdy(v_world_pos)));
#endif
}
"""


def surface_defaults() -> Dict[str, Any]:
    """Identity matrices until the engine gives an object's own (it does for
    objects drawn with their scene's camera step)."""
    import numpy as np

    return {"model": np.eye(4, dtype=np.float32), "normal_matrix": np.eye(3, dtype=np.float32),
            "view": np.eye(4, dtype=np.float32), "projection": np.eye(4, dtype=np.float32)}
