"""Hypothesis strategies for sequences of calls across the whole tspy surface,
with valid and invalid arguments, and a readable rendering of a sequence.

A step is a plain tuple that fuzz_worker.py executes:

    ("new", kind, args, kwargs)                  kind(*args, **kwargs) into pool[kind]
    ("call", kind, i, method, args, kwargs)      pool[kind][i].method(...); results pooled by type
    ("static", cls, method, args, kwargs)        tspy.cls.method(...)
    ("setcb", i, callback)                       Object i gets a described Python callback
    ("callable", i, args)                        calls a callable that a callback getter returned
    ("drop", kind, i)                            forgets pool[kind][i], then collects garbage
    ("vec3op", left, operator, right)            Vec3 arithmetic

Indices are taken modulo the pool size and a step on an empty pool does
nothing, so every sequence stays meaningful while Hypothesis shrinks it.
Argument values are specs: ("v", literal), ("vec3", x, y, z), ("list", [...]),
("tuple", [...]), ("ref", kind, i), ("arr", dtype, shape, values, layout),
("memview", ...), ("ds", n), ("dsm", name), ("st", n), ("stm", name),
("src", name), ("keys", n, pattern), ("npscalar", type, value), ("object",),
("cb", callback).
"""

import math

from hypothesis import strategies as st

import shader_sources

NAN, INF = float("nan"), float("inf")
SPECIAL_FLOATS = [0.0, -0.0, 1.0, -1.0, 0.5, 2.0, 10.0, 1e-38, 1e-45, 1e30, -1e30, 3.4e38, -3.4e38, 1e39, NAN, INF,
                  -INF]
SPECIAL_INTS = [0, 1, 2, 3, 4, 7, 64, -1, -2, 2**31 - 1, 2**31, -2**31, -2**31 - 1, 2**32 - 1, 2**32, 2**63 - 1,
                2**63, 2**64, -2**63, 10**30]
UNIFORM_NAMES = ["mvp", "u_float", "u_int", "u_uint", "u_vec2", "u_vec3", "u_vec4", "u_mat2", "u_mat3", "u_sampler",
                 "u_cube", "u_farr[0]", "u_farr", "u_ivec2", "u_block", "u_pair", "items", "items[0]", "first",
                 "counter", "blocks", "blocks[0]", "blocks[1]", "a_uniform_name_that_is_longer_than_thirty_characters",
                 "missing", "", "MVP", "mvp\0", "u_mat4s[0]", "u_mat4s", "u_vec4s[0]", "u_mat4s[1]"]
SAFE_DETALISATIONS = [1, 2, 3, 4]
EDGE_DETALISATIONS = [0, -1, 15, 16, 2**31, 2**32, 2**32 + 1, 2**64]
POOL_KINDS = ["Buffer", "Shader", "ShaderProg", "UniformVariable", "Object", "Scene", "Frame", "Engine", "Camera",
              "UserMouseCamera", "Mat4", "callable"]

index = st.integers(0, 7)


def lit(strategy):
    return strategy.map(lambda value: ("v", value))


def ref(kind):
    return index.map(lambda i: ("ref", kind, i))


def copies(strategy, count):
    """`count` alternatives that each draw from `strategy`: a choice drops
    alternatives equal to one it has, and flattens choices within choices,
    so repeating a strategy weighs nothing unless each copy is its own."""
    return [strategy.map(lambda chosen: chosen) for _ in range(count)]


def mostly(valid, *wrong):
    """`valid` six times in seven, else one of `wrong`: calls take several
    arguments, and one wrong argument is enough to refuse the call."""
    return st.one_of(*copies(valid, 6), st.one_of(*wrong))


floats = st.one_of(st.sampled_from(SPECIAL_FLOATS), st.floats(-100, 100, allow_nan=False, width=32))
small_floats = st.floats(-10, 10, allow_nan=False, width=32)
ints = st.one_of(st.sampled_from(SPECIAL_INTS), st.integers(-1000, 1000))
wrong_scalars = st.sampled_from([("v", None), ("v", "1"), ("v", 1.5), ("v", NAN), ("v", True), ("v", b"12"),
                                 ("v", 1j), ("object",), ("list", []), ("v", 2**200), ("npscalar", "float32", 1.0),
                                 ("npscalar", "int64", 3), ("npscalar", "float64", NAN)])

float_arg = mostly(lit(floats), lit(ints), wrong_scalars)
int_arg = mostly(lit(ints), wrong_scalars)
bool_arg = st.one_of(lit(st.booleans()), st.sampled_from([("v", 0), ("v", 1), ("v", 2), ("v", None), ("v", "yes"),
                                                          ("v", NAN), ("npscalar", "bool_", True)]))

vec3_value = st.one_of(
    st.tuples(st.just("vec3"), small_floats, small_floats, small_floats),
    st.tuples(st.just("vec3"), floats, floats, floats),
)
wrong_vec3 = st.sampled_from([("v", None), ("v", 1.0), ("list", [("v", 1.0), ("v", 2.0), ("v", 3.0)]),
                              ("tuple", [("v", 0.0), ("v", 0.0), ("v", 1.0)]), ("v", "xyz"), ("object",),
                              ("arr", "float32", (3,), [1.0, 2.0, 3.0], "plain")])
vec3_arg = mostly(vec3_value, wrong_vec3)

vec3_list = st.lists(vec3_value, max_size=7).map(lambda items: ("list", items))
ragged_vec3_list = st.lists(st.one_of(vec3_value, wrong_vec3, lit(floats)), min_size=1, max_size=5).map(
    lambda items: ("list", items))

DTYPES = ["float32", "float64", "float16", "int32", "int64", "uint8", "uint32", "bool", "complex64", "object"]
LAYOUTS = ["plain", "plain", "fortran", "strided", "transposed", "readonly"]


@st.composite
def vec3_array(draw):
    rows = draw(st.integers(0, 7))
    shape = draw(st.one_of(st.just((rows, 3)), st.sampled_from([(rows, 2), (rows, 4), (3,), (rows, 3, 1), (0, 3),
                                                                   (0,), (), (rows, 0)])))
    dtype = draw(st.one_of(st.sampled_from(["float32", "float64"]), st.sampled_from(DTYPES)))
    values = draw(st.lists(floats, min_size=1, max_size=6))
    tag = draw(st.sampled_from(["arr", "arr", "arr", "memview"]))
    return (tag, dtype, shape, values, draw(st.sampled_from(LAYOUTS)))


@st.composite
def matrix_array(draw):
    """Matrices, vectors and stacks of them, with now and then a shape, an item
    type or a layout that is refused."""
    count = draw(st.integers(0, 4))
    shape = draw(st.one_of(
        st.sampled_from([(4, 4), (4, 4), (3, 3), (2, 2), (count, 4, 4), (count, 4, 4), (count, 3, 3),
                         (count, 2, 2), (count, 2), (count, 4), (1, 4), (1, 2)]),
        st.sampled_from([(2,), (4,), (16,), (4, 1), (1, 1), (), (4, 4, 1), (count, 4, 3), (2, 2, 4, 4), (5, 5),
                         (0, 4, 4)])))
    dtype = draw(st.one_of(st.sampled_from(["float32", "float64"]), st.sampled_from(DTYPES)))
    values = draw(st.lists(floats, min_size=1, max_size=16))
    return ("arr", dtype, shape, values, draw(st.sampled_from(LAYOUTS)))


vertices_arg = st.one_of(vec3_list, vec3_list, vec3_list, vec3_array(), vec3_array(), ragged_vec3_list, wrong_scalars)


@st.composite
def indices_arg(draw):
    kind = draw(st.sampled_from(["small", "small", "any", "array", "wrong"]))
    if kind == "small":
        # Mostly below the vertex count of the sequence's first buffers (3), now and then past it.
        return ("list", [("v", i) for i in draw(st.lists(st.one_of(st.integers(0, 2), st.integers(0, 9)),
                                                         max_size=12))])
    if kind == "any":
        return ("list", draw(st.lists(st.one_of(lit(ints), wrong_scalars), max_size=6)))
    if kind == "array":
        dtype = draw(st.sampled_from(["uint32", "int32", "int64", "uint64", "int8", "uint16", "float32", "float64",
                                      "bool", "object"]))
        count = draw(st.integers(0, 9))
        shape = draw(st.sampled_from([(count,), (count,), (count, 1), (count, 3), ()]))
        values = draw(st.lists(st.one_of(st.integers(-2, 9), st.sampled_from([2**32, 2**31, -2**31, 1.5])),
                               min_size=1, max_size=6))
        return ("arr", dtype, shape, values, draw(st.sampled_from(LAYOUTS)))
    return draw(wrong_scalars)


# --- GPU resources -------------------------------------------------------------

source_arg = st.one_of(st.sampled_from(sorted(shader_sources.SOURCES)).map(lambda name: ("src", name)),
                       lit(st.text(max_size=20)), wrong_scalars)
shader_kind_arg = st.one_of(
    st.sampled_from(["VERTEX", "FRAGMENT", "GEOMETRY"]).map(lambda name: ("stm", name)),
    st.sampled_from([0, 1, 2, 3, 4, 99, 2**31, 2**32 - 1]).map(lambda n: ("st", n)),
    st.sampled_from([("v", 1), ("v", None), ("v", "VERTEX"), ("dsm", "DS_lines")]))
shader_or_none = mostly(ref("Shader"), st.just(("v", None)), wrong_scalars)
program_or_none = mostly(ref("ShaderProg"), st.just(("v", None)), wrong_scalars)

# Shader kits that link, so that programs are common enough to be drawn with.
GOOD_PAIRS = [("vertex", "fragment"), ("vertex", "fragment_uniforms"), ("vertex", "fragment_odd_uniforms")]


def new_shader():
    return st.one_of(
        st.sampled_from([name for pair in GOOD_PAIRS for name in pair] + ["vertex_to_geometry", "geometry_triangles",
                                                                          "geometry_points"]).map(
            lambda name: ("new", "Shader", [("src", name), ("stm", {"v": "VERTEX", "f": "FRAGMENT",
                                                                    "g": "GEOMETRY"}[name[0]])], [])),
        st.tuples(source_arg, shader_kind_arg).map(lambda args: ("new", "Shader", list(args), [])),
        st.lists(st.one_of(source_arg, shader_kind_arg), max_size=3).map(lambda args: ("new", "Shader", args, [])),
    )


def new_program():
    # Two or three of the sequence's shaders: these link or fail to link, both often.
    stages = st.tuples(ref("Shader"), ref("Shader"), st.one_of(st.just(None), ref("Shader"))).map(
        lambda t: ("new", "ShaderProg", [t[0], t[1]] + ([t[2]] if t[2] else []), []))
    positional = st.lists(shader_or_none, max_size=4).map(lambda args: ("new", "ShaderProg", args, []))
    keywords = st.lists(st.tuples(st.sampled_from(["vertex_shader", "fragment_shader", "geometry_shader", "shader"]),
                                  shader_or_none), max_size=3, unique_by=lambda kw: kw[0]).map(
        lambda kwargs: ("new", "ShaderProg", [], kwargs))
    return st.one_of(stages, stages, positional, keywords,
                     st.just(("static", "ShaderProg", "create_default", [], [])),
                     st.just(("static", "ShaderProg", "create_default", [("v", 1)], [])))


uniform_value = st.one_of(
    lit(ints), lit(floats), vec3_value, ref("Mat4"), wrong_scalars,
    st.lists(lit(st.integers(-5, 5)), max_size=5).map(lambda items: ("list", items)),
    st.lists(lit(floats), max_size=5).map(lambda items: ("list", items)),
    st.lists(vec3_value, max_size=5).map(lambda items: ("list", items)),
    st.lists(st.one_of(lit(ints), lit(floats), vec3_value), min_size=1, max_size=4).map(lambda items: ("list", items)),
    st.just(("list", [("list", [("v", 1.0), ("v", 2.0)])])),
    vec3_array(),
    matrix_array(), matrix_array(),
)
uniform_args = st.one_of(
    uniform_value.map(lambda value: [value]),
    uniform_value.map(lambda value: [value]),
    st.tuples(st.one_of(lit(ints), lit(floats), wrong_scalars), int_arg).map(list),
    st.lists(uniform_value, max_size=3),
)
uniform_name_arg = st.one_of(lit(st.sampled_from(UNIFORM_NAMES)), lit(st.sampled_from(UNIFORM_NAMES)),
                             lit(st.text(max_size=8)), wrong_scalars)


def program_steps():
    return st.one_of(
        st.tuples(index, uniform_name_arg).map(
            lambda t: ("call", "ShaderProg", t[0], "uniform_variable", [t[1]], [])),
        st.tuples(index, st.sampled_from(["bind", "unbind"])).map(lambda t: ("call", "ShaderProg", t[0], t[1], [], [])),
        st.tuples(index, uniform_args).map(lambda t: ("call", "UniformVariable", t[0], "set", t[1], [])),
        # A value that fits one of the pool's first variables: the first Mat4 for
        # mvp, a float for u_float. Most generated values fit none, and a set
        # that never gets through tests nothing past the refusals.
        st.one_of(st.just((0, ("ref", "Mat4", 0))), lit(floats).map(lambda value: (1, value))).map(
            lambda t: ("call", "UniformVariable", t[0], "set", [t[1]], [])),
    )


# The attribute locations of the layouts, and some no layout has.
location_arg = mostly(lit(st.sampled_from([0, 3, 6])), lit(st.sampled_from([1, -1, 9, 2**31])), wrong_scalars)


def buffer_steps():
    new_buffer = st.one_of(
        st.tuples(vec3_list, vec3_value).map(list),
        st.tuples(vertices_arg, vec3_arg).map(list),
        st.tuples(vertices_arg).map(list),
        st.tuples(vertices_arg, vertices_arg, vec3_arg).map(list),
        st.lists(st.one_of(vertices_arg, vec3_arg), max_size=4),
    ).map(lambda args: ("new", "Buffer", args, []))
    methods = st.sampled_from(["bind", "unbind", "enable_vertex_attribs", "disable_vertex_attribs", "have_idx_buffer",
                               "vertices_number", "indices_number"])
    return st.one_of(
        new_buffer, new_buffer,
        st.tuples(index, indices_arg()).map(lambda t: ("call", "Buffer", t[0], "add_index_buffer", [t[1]], [])),
        # An index list that fits the pool's first buffers (3 vertices or more).
        st.tuples(st.integers(0, 1), st.lists(st.integers(0, 2), max_size=6)).map(
            lambda t: ("call", "Buffer", t[0], "add_index_buffer", [("list", [("v", i) for i in t[1]])], [])),
        st.tuples(index, methods).map(lambda t: ("call", "Buffer", t[0], t[1], [], [])),
        st.tuples(index, location_arg, st.one_of(vertices_arg, vec3_list), mostly(lit(st.integers(0, 8)), int_arg))
        .map(lambda t: ("call", "Buffer", t[0], "update", [t[1], t[2]], [("offset", t[3])])),
        st.tuples(index, new_buffer).map(lambda t: ("call", "Buffer", t[0], "set_vertices", t[1][2], [])),
    )


# --- scene graph ---------------------------------------------------------------

drawing_style_arg = st.one_of(
    st.sampled_from(["DS_points", "DS_lines", "DS_triangles"]).map(lambda name: ("dsm", name)),
    st.sampled_from([0, 1, 2, 3, 7, 2**31, 2**32 - 1]).map(lambda n: ("ds", n)),
    st.sampled_from([("v", 1), ("v", None), ("stm", "VERTEX"), ("v", "DS_lines")]))


model_matrix_arg = st.one_of(ref("Mat4"), matrix_array(), matrix_array(), wrong_scalars)


@st.composite
def model_matrices_arg(draw):
    """Mostly one float matrix per object of the prelude's scene (two objects) or a new one (none)."""
    count = draw(st.one_of(*copies(st.just(2), 4), st.integers(0, 12)))
    shape = draw(mostly(st.just((count, 4, 4)), st.sampled_from([(4, 4), (count, 4, 3), (count, 16), ()])))
    dtype = draw(mostly(st.sampled_from(["float32", "float64"]), st.sampled_from(DTYPES)))
    values = draw(st.lists(floats, min_size=1, max_size=16))
    return ("arr", dtype, shape, values, draw(st.sampled_from(LAYOUTS)))


def callback_spec(depth=2):
    leaves = [
        st.tuples(st.just("bind_buffer"), index),
        st.tuples(st.just("add_index"), index, st.lists(st.integers(0, 3), max_size=4)),
        st.tuples(st.just("draw"), st.sampled_from(["Object", "Scene", "Frame", "Engine"]), index, st.integers(1, 2)),
        st.just(("noop",)), st.just(("raise",)), st.just(("no_args",)),
        st.tuples(st.just("returns"), st.one_of(lit(ints), wrong_scalars)),
        st.tuples(st.just("set_uniform"), uniform_name_arg, uniform_args),
        st.tuples(st.just("set_mvp"), index),
        st.tuples(st.just("draw_self"), st.integers(1, 3)),
        st.just(("draw_self_forever",)),
        st.just(("clear_self",)),
        st.tuples(st.just("style_self"), drawing_style_arg),
        st.tuples(st.just("model_self"), model_matrix_arg),
        st.tuples(st.just("move_scene"), index, model_matrices_arg()),
        st.tuples(st.just("add_self_to"), index),
        st.tuples(st.just("remove_self_from"), index),
        st.tuples(st.just("remove_object_from"), index, index),
        st.tuples(st.just("remove_scene_from"), index, index),
        st.tuples(st.just("remove_frame_from"), index, index),
        st.tuples(st.just("hide"), index, st.booleans()),
        st.tuples(st.just("pick"), index, st.integers(0, 70), st.integers(0, 70)),
        st.tuples(st.just("add_scene_to"), index, index),
        st.tuples(st.just("add_frame_to"), index, index),
        st.tuples(st.just("resize"), index, st.sampled_from([0, 1, 64, 2**31 - 1]), st.sampled_from([0, 1, 64])),
        st.tuples(st.just("set_camera"), index, index),
        st.tuples(st.just("bind_program"), index),
        st.tuples(st.just("call_getter"), index),
        st.tuples(st.just("mouse"), index, st.sampled_from([0, 5, -7, 2**31 - 1, -2**31]),
                  st.sampled_from([0, 3, 2**31 - 1])),
        st.just(("drop_pools",)),
    ]
    if depth > 0:
        inner = callback_spec(depth - 1)
        leaves += [st.tuples(st.just("replace_self"), inner),
                   st.lists(inner, min_size=2, max_size=3).map(lambda parts: ("seq", parts))]
    return st.one_of(*leaves)


def object_steps():
    new_object = st.one_of(
        st.tuples(ref("Buffer"), ref("ShaderProg")).map(list),
        st.tuples(ref("Buffer")).map(list),
        st.tuples(ref("Buffer"), program_or_none).map(list),
        st.lists(st.one_of(ref("Buffer"), program_or_none, wrong_scalars), max_size=3),
    ).map(lambda args: ("new", "Object", args, []))
    callback_value = st.one_of(st.just(("v", None)), wrong_scalars, ref("callable"),
                               callback_spec(0).map(lambda recipe: ("cb", recipe)))
    return st.one_of(
        *copies(st.tuples(index, callback_spec()).map(lambda t: ("setcb", t[0], t[1])), 3),
        index.map(lambda i: ("call", "Object", i, "draw", [], [])),
        new_object,
        st.tuples(index, drawing_style_arg).map(lambda t: ("call", "Object", t[0], "set_drawing_style", [t[1]], [])),
        st.tuples(index, callback_value).map(lambda t: ("call", "Object", t[0], "set_uniforms_callback", [t[1]], [])),
        index.map(lambda i: ("call", "Object", i, "set_uniforms_callback", [], [])),
        st.tuples(index, st.lists(st.one_of(ref("ShaderProg"), wrong_scalars), max_size=2)).map(
            lambda t: ("callable", t[0], t[1])),
        st.tuples(index, model_matrix_arg).map(lambda t: ("call", "Object", t[0], "set_model_matrix", [t[1]], [])),
        # The pool's first Mat4 on one of its first objects: a call that gets through.
        st.integers(0, 1).map(lambda i: ("call", "Object", i, "set_model_matrix", [("ref", "Mat4", 0)], [])),
        index.map(lambda i: ("call", "Object", i, "model_matrix", [], [])),
        st.tuples(index, bool_arg).map(lambda t: ("call", "Object", t[0], "set_visible", [t[1]], [])),
        index.map(lambda i: ("call", "Object", i, "visible", [], [])),
        *copies(st.tuples(index, uniform_name_arg, uniform_value)
                .map(lambda t: ("call", "Object", t[0], "set_uniform", [t[1], t[2]], [])), 2),
    )


size_arg = mostly(lit(st.one_of(st.sampled_from([0, 1, 64, 65535, 2**31 - 1, 2**31, 2**32 - 1]), st.integers(0, 4096))),
                  int_arg)


def graph_steps():
    return st.one_of(
        index.map(lambda i: ("call", "Engine", i, "redraw", [], [])),
        st.tuples(index, mostly(ref("Object"), wrong_scalars)).map(
            lambda t: ("call", "Scene", t[0], "add_object", [t[1]], [])),
        st.tuples(index, mostly(ref("Scene"), wrong_scalars)).map(
            lambda t: ("call", "Frame", t[0], "add_scene", [t[1]], [])),
        st.tuples(index, mostly(ref("Frame"), wrong_scalars)).map(
            lambda t: ("call", "Engine", t[0], "add_frame", [t[1]], [])),
        index.map(lambda i: ("call", "Scene", i, "draw", [], [])),
        index.map(lambda i: ("call", "Frame", i, "draw", [], [])),
        st.tuples(index, mostly(ref("Object"), wrong_scalars)).map(
            lambda t: ("call", "Scene", t[0], "remove_object", [t[1]], [])),
        st.tuples(index, mostly(ref("Scene"), wrong_scalars)).map(
            lambda t: ("call", "Frame", t[0], "remove_scene", [t[1]], [])),
        st.tuples(index, mostly(ref("Frame"), wrong_scalars)).map(
            lambda t: ("call", "Engine", t[0], "remove_frame", [t[1]], [])),
        st.tuples(index, size_arg, size_arg).map(lambda t: ("call", "Engine", t[0], "pick", [t[1], t[2]], [])),
        st.tuples(index, mostly(ref("Camera"), wrong_scalars)).map(
            lambda t: ("call", "Scene", t[0], "set_camera", [t[1]], [])),
        index.map(lambda i: ("call", "Scene", i, "get_camera", [], [])),
        *copies(st.tuples(index, st.one_of(model_matrices_arg(), model_matrices_arg(), wrong_scalars, ref("Mat4")))
                .map(lambda t: ("call", "Scene", t[0], "set_model_matrices", [t[1]], [])), 3),
        st.tuples(index, size_arg, size_arg).map(lambda t: ("call", "Frame", t[0], "resize", [t[1], t[2]], [])),
        st.tuples(index, vec3_arg).map(lambda t: ("call", "Frame", t[0], "set_background_color", [t[1]], [])),
        st.tuples(index, bool_arg).map(lambda t: ("call", "Frame", t[0], "enable_depth_test", [t[1]], [])),
        st.tuples(index, size_arg, size_arg).map(lambda t: ("call", "Engine", t[0], "resize", [t[1], t[2]], [])),
        st.tuples(index, size_arg, size_arg).map(
            lambda t: ("call", "Engine", t[0], "resize", [], [("width", t[1]), ("height", t[2])])),
        st.sampled_from([("new", "Scene", [], []), ("new", "Frame", [], []), ("new", "Engine", [], []),
                         ("new", "Engine", [("v", 1)], [])]),
    )


# --- cameras -------------------------------------------------------------------

def camera_steps():
    vector_names = st.sampled_from(["dir", "up", "right", "look_at", "pos"])
    return st.one_of(
        st.tuples(index, vector_names, vec3_arg).map(lambda t: ("call", "Camera", t[0], t[1], [t[2]], [])),
        st.tuples(index, float_arg, vec3_arg).map(lambda t: ("call", "Camera", t[0], "rotate", [t[1], t[2]], [])),
        st.tuples(index, vec3_arg).map(lambda t: ("call", "Camera", t[0], "move", [t[1]], [])),
        st.tuples(index, vector_names).map(lambda t: ("call", "Camera", t[0], t[1], [], [])),
        st.tuples(index, st.sampled_from(["width", "height"]), size_arg).map(
            lambda t: ("call", "Camera", t[0], t[1], [t[2]], [])),
        st.tuples(index, st.sampled_from(["projection_matrix", "model_view_matrix", "model_view_projection_matrix",
                                          "normal_matrix", "width", "height"])).map(
            lambda t: ("call", "Camera", t[0], t[1], [], [])),
        st.lists(vec3_arg, max_size=4).map(lambda args: ("new", "Camera", args, [])),
    )


mouse_int = st.one_of(lit(st.integers(-300, 300)), lit(st.sampled_from([0, 1, 100, 110, -100, 2**31 - 1, -2**31])),
                      lit(st.integers(-300, 300)), lit(st.sampled_from([0, 100, 200, 2**31 - 1, -2**31])),
                      lit(st.sampled_from([2**31, 2**40, NAN, INF, -INF, 1.5])), wrong_scalars)
mouse_bool = mostly(lit(st.booleans()), bool_arg)


def mouse_steps():
    keys = st.one_of(st.tuples(st.just("keys"), st.sampled_from([256, 256, 255, 257, 0]), st.integers(-1, 2)),
                     wrong_scalars, st.just(("arr", "bool", (256,), [1.0, 0.0], "plain")))
    return st.one_of(
        st.tuples(index, mouse_int, mouse_int).map(
            lambda t: ("call", "UserMouseCamera", t[0], "process_cursore_movement", [t[1], t[2]], [])),
        mostly(ref("Camera"), wrong_scalars).map(lambda cam: ("new", "UserMouseCamera", [cam], [])),
        st.tuples(index, mouse_int, mouse_int, mouse_bool, mouse_bool).map(
            lambda t: ("call", "UserMouseCamera", t[0], "process_mouse_press", list(t[1:]), [])),
        st.tuples(index, mouse_int, mouse_int).map(
            lambda t: ("call", "UserMouseCamera", t[0], "process_cursore_movement", [t[1], t[2]], [])),
        st.tuples(index, mouse_int, mouse_int).map(
            lambda t: ("call", "UserMouseCamera", t[0], "process_cursore_movement", [t[1], t[2]], [])),
        st.tuples(index, mouse_int).map(lambda t: ("call", "UserMouseCamera", t[0], "process_wheel", [t[1]], [])),
        st.tuples(index, keys).map(lambda t: ("call", "UserMouseCamera", t[0], "process_keyboard", [t[1]], [])),
    )


# --- built-in objects ----------------------------------------------------------

def builtin_steps():
    shader_prog = st.one_of(st.just([]), st.just([]), program_or_none.map(lambda value: [("shader_prog", value)]))
    radius = mostly(lit(floats), lit(ints), wrong_scalars)
    detalisation = mostly(lit(st.sampled_from(SAFE_DETALISATIONS)), lit(st.sampled_from(EDGE_DETALISATIONS)),
                          wrong_scalars)
    shapes = st.one_of(
        st.tuples(st.just("sphere"), st.tuples(vec3_arg, radius, vec3_arg, detalisation)),
        st.tuples(st.just("box"), st.tuples(vec3_arg, vec3_arg, vec3_arg, vec3_arg, vec3_arg)),
        st.tuples(st.just("quad"), st.tuples(vertices_arg, vec3_arg)),
        st.tuples(st.just("triangle"), st.tuples(vertices_arg, vec3_arg)),
        st.tuples(st.just("point_cloud"), st.tuples(vertices_arg, vec3_arg)),
        st.tuples(st.just("line"), st.tuples(vec3_arg, vec3_arg, vec3_arg)),
        st.tuples(st.just("point"), st.tuples(vec3_arg, vec3_arg)),
        st.tuples(st.sampled_from(["point", "sphere", "box"]), st.lists(vec3_arg, max_size=2).map(tuple)),
        # A sphere every argument of which fits, as most of the others have one that does not.
        st.tuples(st.just("sphere"), st.tuples(vec3_value, lit(st.floats(0.1, 2.0)), vec3_value,
                                               lit(st.sampled_from(SAFE_DETALISATIONS)))),
    )
    return st.tuples(shapes, shader_prog).map(
        lambda t: ("static", "BuiltinObjects", t[0][0], list(t[0][1]), t[1]))


def misc_steps():
    operators = st.sampled_from(["+", "-", "*", "/", "neg", "str", "setx"])
    return st.one_of(
        st.tuples(st.sampled_from(POOL_KINDS), index).map(lambda t: ("drop", t[0], t[1])),
        st.tuples(vec3_arg, operators, st.one_of(vec3_arg, float_arg)).map(lambda t: ("vec3op",) + t),
    )


def step():
    # Weights found by looking at what runs generate: groups whose steps take
    # many choices come out less often than their share, so they get more.
    weighted = [(object_steps(), 3), (graph_steps(), 3), (mouse_steps(), 2), (camera_steps(), 1),
                (program_steps(), 2), (buffer_steps(), 1), (builtin_steps(), 3), (new_program(), 1),
                (new_shader(), 1), (misc_steps(), 1)]
    return st.one_of(*[unit for strategy, weight in weighted for unit in copies(strategy, weight)])


def sequences(max_steps=30):
    # Runs of steps rather than one flat list: Hypothesis keeps flat lists short
    # on average, and the runs give longer sequences that still shrink step by step.
    runs = st.lists(st.lists(step(), min_size=1, max_size=6), min_size=1, max_size=max(1, max_steps // 4))
    return runs.map(lambda parts: [item for part in parts for item in part][:max_steps])


# --- rendering -----------------------------------------------------------------

def show_value(recipe):
    tag = recipe[0]
    if tag == "v":
        value = recipe[1]
        if isinstance(value, float) and not math.isfinite(value):
            return f"float('{value}')"
        if isinstance(value, str) and len(value) > 40:
            return repr(value[:40]) + "..."
        return repr(value)
    if tag == "vec3":
        return "Vec3(" + ", ".join(show_value(("v", c)) for c in recipe[1:]) + ")"
    if tag in ("list", "tuple"):
        inner = ", ".join(show_value(item) for item in recipe[1])
        return f"[{inner}]" if tag == "list" else f"({inner},)"
    if tag == "ref":
        return f"{recipe[1]}[{recipe[2]}]"
    if tag in ("arr", "memview"):
        dtype, shape, values, layout = recipe[1:]
        text = f"array({values!r}, dtype={dtype}, shape={shape}, layout={layout})"
        return f"memoryview({text})" if tag == "memview" else text
    if tag == "ds":
        return f"Object.DrawingStyle({recipe[1]})"
    if tag == "dsm":
        return f"Object.DrawingStyle.{recipe[1]}"
    if tag == "st":
        return f"Shader.ShaderType({recipe[1]})"
    if tag == "stm":
        return f"Shader.ShaderType.{recipe[1]}"
    if tag == "src":
        return f"<source {recipe[1]}>"
    if tag == "keys":
        return f"<{recipe[1]} keys, pattern {recipe[2]}>"
    if tag == "npscalar":
        return f"numpy.{recipe[1]}({recipe[2]!r})"
    if tag == "object":
        return "object()"
    if tag == "cb":
        return show_callback(recipe[1])
    return repr(recipe)


def show_arguments(args, kwargs):
    return ", ".join([show_value(a) for a in args] + [f"{name}={show_value(v)}" for name, v in kwargs])


def show_callback(recipe):
    tag = recipe[0]
    if tag == "seq":
        return "callback(" + "; ".join(show_callback(part) for part in recipe[1]) + ")"
    if tag == "replace_self":
        return f"callback(replace own callback with {show_callback(recipe[1])})"
    if tag in ("set_uniform",):
        return f"callback(program.uniform_variable({show_value(recipe[1])}).set({show_arguments(recipe[2], [])}))"
    if tag in ("returns", "not_callable", "style_self", "model_self"):
        return f"callback({tag} {show_value(recipe[1])})"
    if tag == "move_scene":
        return f"callback(Scene[{recipe[1]}].set_model_matrices({show_value(recipe[2])}))"
    return "callback(" + " ".join(str(part) for part in recipe) + ")"


def show_step(step):
    op = step[0]
    if op == "new":
        return f"new {step[1]}({show_arguments(step[2], step[3])})"
    if op == "call":
        return f"{step[1]}[{step[2]}].{step[3]}({show_arguments(step[4], step[5])})"
    if op == "static":
        return f"{step[1]}.{step[2]}({show_arguments(step[3], step[4])})"
    if op == "setcb":
        return f"Object[{step[1]}].set_uniforms_callback({show_callback(step[2])})"
    if op == "callable":
        return f"callable[{step[1]}]({show_arguments(step[2], [])})"
    if op == "drop":
        return f"del {step[1]}[{step[2]}]"
    if op == "vec3op":
        return f"{show_value(step[1])} {step[2]} {show_value(step[3])}"
    return repr(step)


def show_sequence(steps):
    return "\n".join(f"  {number:3}: {show_step(step)}" for number, step in enumerate(steps))
