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
out vec3 v_world_pos;
out vec3 v_world_normal;
"""

SURFACE_VERTEX_MAIN = """
   v_world_pos = (model * vec4(pos, 1.0)).xyz;
   v_world_normal = normal_matrix * (vec + normal);
   gl_Position = mvp * vec4(pos, 1.0);
"""

# `surface_normal(v)`: the unit normal on the side facing `v` (towards the
# viewer), so open meshes and two-sided faces are lit on the side that is seen.
SURFACE_FRAGMENT = """
in vec3 v_world_pos;
in vec3 v_world_normal;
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
