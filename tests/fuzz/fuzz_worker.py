"""Runs fuzz sequences against tspy on a headless context of its own.

Started by api_fuzz.py as a child process, so that a crash ends only this
process. It reads requests from stdin and answers on the stdout it was started
with; anything else written to stdout (by the driver, say) goes to stderr, so
it cannot corrupt the replies. Each request is a length-prefixed pickle:
("run", steps) answers ("ok", counts) or ("fail", report); ("quit",) ends.

A step is a plain tuple (see call_steps.py); it names objects by kind and index
into pools that live for one sequence, so sequences are self-contained and can
be shrunk freely.
"""

import faulthandler
import gc
import math
import os
import pickle
import struct
import sys
import traceback

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
if ROOT not in sys.path:
    sys.path.insert(0, ROOT)
os.environ.setdefault("PYOPENGL_PLATFORM", "egl")

import numpy as np  # noqa: E402

import shader_sources  # noqa: E402
from tessor import HeadlessContext  # noqa: E402

SURFACE_SIZE = 64
KINDS = ("Buffer", "Shader", "ShaderProg", "UniformVariable", "Object", "Scene", "Frame", "Engine", "Camera",
         "UserMouseCamera", "Mat4", "callable")
DRAW_METHODS = {("Object", "draw"), ("Scene", "draw"), ("Frame", "draw"), ("Engine", "redraw")}
CAMERA_VECTORS = ("pos", "look_at", "up", "right", "dir")
CAMERA_MATRICES = ("model_view_matrix", "model_view_projection_matrix", "normal_matrix")
NESTED_DRAWS_PER_STEP = 32
# pybind11's words for a value it failed to convert internally, as opposed to an
# argument the caller got wrong.
INTERNAL_ERROR_TEXTS = ("Unable to convert", "Unable to cast")


class InvariantBroken(Exception):
    pass


class Worker:
    def __init__(self):
        self.context = HeadlessContext(SURFACE_SIZE, SURFACE_SIZE)
        import OpenGL

        # The engine never reads GL errors and leaves them in the context; the
        # state queries here must not trip over them.
        OpenGL.ERROR_CHECKING = False
        import tspy
        from OpenGL import GL

        self.tspy = tspy
        self.GL = GL
        self.engine = tspy.Engine()
        self.sources = shader_sources.SOURCES
        self.classes = {"Buffer": tspy.Buffer, "Shader": tspy.Shader, "ShaderProg": tspy.ShaderProg,
                        "Object": tspy.Object, "Scene": tspy.Scene, "Frame": tspy.Frame, "Engine": tspy.Engine,
                        "Camera": tspy.Camera, "UserMouseCamera": tspy.UserMouseCamera,
                        "BuiltinObjects": tspy.BuiltinObjects, "Vec3": tspy.Vec3}
        self.result_kinds = [(tspy.Buffer, "Buffer"), (tspy.Shader, "Shader"), (tspy.ShaderProg, "ShaderProg"),
                             (tspy.ShaderProg.UniformVariable, "UniformVariable"), (tspy.Object, "Object"),
                             (tspy.Scene, "Scene"), (tspy.Frame, "Frame"), (tspy.Engine, "Engine"),
                             (tspy.Camera, "Camera"), (tspy.UserMouseCamera, "UserMouseCamera"),
                             (tspy.Mat4, "Mat4")]
        self.pools = {}
        self.mouse_cameras = {}
        self.objects_made = []
        self.tally = {}
        self.nested_draws_left = NESTED_DRAWS_PER_STEP

    # --- per sequence ---------------------------------------------------------

    def reset(self):
        self.pools = {kind: [] for kind in KINDS}
        self.mouse_cameras = {}
        self.objects_made = []
        GL = self.GL
        self.context.make_current()
        GL.glUseProgram(0)
        GL.glBindVertexArray(0)
        GL.glBindBuffer(GL.GL_ARRAY_BUFFER, 0)
        GL.glBindBuffer(GL.GL_UNIFORM_BUFFER, 0)
        GL.glViewport(0, 0, SURFACE_SIZE, SURFACE_SIZE)
        GL.glDisable(GL.GL_DEPTH_TEST)
        GL.glClearColor(0.0, 0.0, 0.0, 1.0)
        self.drain_gl_errors()
        self.prelude()

    def prelude(self):
        """Every sequence starts from a small drawable graph, so that its steps
        find something to act on: two vertex buffers (one indexed), programs
        that link three ways, two objects in a scene in a frame in an engine of
        the sequence's own, and a mouse controller on the scene's camera."""
        t, source = self.tspy, self.sources
        kinds = t.Shader.ShaderType
        shaders = [t.Shader(source[name], kind) for name, kind in [
            ("vertex", kinds.VERTEX), ("fragment", kinds.FRAGMENT), ("fragment_uniforms", kinds.FRAGMENT),
            ("vertex_to_geometry", kinds.VERTEX), ("geometry_triangles", kinds.GEOMETRY)]]
        default = t.ShaderProg.create_default()
        uniforms = t.ShaderProg(shaders[0], shaders[2])
        geometry = t.ShaderProg(shaders[3], shaders[1], shaders[4])
        corners = [t.Vec3(-0.5, -0.5, 0.0), t.Vec3(0.5, -0.5, 0.0), t.Vec3(0.0, 0.5, 0.0)]
        plain = t.Buffer(corners, t.Vec3(1.0, 0.0, 0.0))
        indexed = t.Buffer(corners, corners, t.Vec3(0.0, 1.0, 0.0))
        indexed.add_index_buffer([0, 1, 2])
        first, second = t.Object(plain, default), t.Object(indexed, geometry)
        second.set_drawing_style(t.Object.DrawingStyle.DS_triangles)
        scene, frame, engine = t.Scene(), t.Frame(), t.Engine()
        scene.add_object(first)
        scene.add_object(second)
        frame.add_scene(scene)
        engine.add_frame(frame)
        camera = scene.get_camera()
        mouse = t.UserMouseCamera(camera)
        self.mouse_cameras[id(mouse)] = (mouse, camera)
        made = {"Shader": shaders, "ShaderProg": [default, uniforms, geometry], "Buffer": [plain, indexed],
                "Object": [first, second], "Scene": [scene], "Frame": [frame], "Engine": [engine],
                "Camera": [camera], "UserMouseCamera": [mouse], "Mat4": [camera.model_view_projection_matrix()],
                "UniformVariable": [default.uniform_variable("mvp"), uniforms.uniform_variable("u_float"),
                                    uniforms.uniform_variable("u_block"), uniforms.uniform_variable("u_vec3")],
                "callable": [first.set_uniforms_callback()]}
        for kind, values in made.items():
            self.pools[kind].extend(values)
        self.objects_made.extend([first, second])

    def drain_gl_errors(self):
        for _ in range(64):
            if self.GL.glGetError() == self.GL.GL_NO_ERROR:
                return

    def finish(self):
        # Objects whose callbacks capture them form cycles through C++ that the
        # collector may not see; clearing the callbacks lets them go with the pools.
        for obj in self.objects_made:
            try:
                obj.set_uniforms_callback(None)
            except Exception:
                pass
        self.pools = {}
        self.mouse_cameras = {}
        self.objects_made = []
        gc.collect()
        self.drain_gl_errors()

    def run(self, steps):
        self.reset()
        self.tally = {}
        try:
            for index, step in enumerate(steps):
                try:
                    self.execute(step)
                except InvariantBroken as broken:
                    return ("fail", {"step": index, "message": str(broken), "tally": self.tally})
            return ("ok", {"tally": self.tally})
        finally:
            self.finish()

    def count(self, step, result):
        """Tallies what each kind of step came to: "ok", "raised" or "skipped"
        (its pool was empty), so a run can show which calls were exercised."""
        op = step[0]
        if op == "call":
            name = f"{step[1]}.{step[3]}"
        elif op in ("new", "static"):
            name = f"{step[1]}" if op == "new" else f"{step[1]}.{step[2]}"
        else:
            name = op
        key = (name, result)
        self.tally[key] = self.tally.get(key, 0) + 1

    # --- values ---------------------------------------------------------------

    def pick(self, kind, index):
        pool = self.pools.get(kind) or []
        if not pool:
            return None
        return pool[index % len(pool)]

    def value(self, recipe):
        tag = recipe[0]
        tspy = self.tspy
        if tag == "v":
            return recipe[1]
        if tag == "vec3":
            return tspy.Vec3(*recipe[1:])
        if tag == "list":
            return [self.value(item) for item in recipe[1]]
        if tag == "tuple":
            return tuple(self.value(item) for item in recipe[1])
        if tag == "ref":
            return self.pick(recipe[1], recipe[2])
        if tag == "arr":
            return make_array(*recipe[1:])
        if tag == "memview":
            array = make_array(*recipe[1:])
            # memoryview cannot export a non-contiguous array of several dimensions.
            return memoryview(array if array.flags.c_contiguous or array.flags.f_contiguous else array.copy())
        if tag == "ds":
            return tspy.Object.DrawingStyle(recipe[1])
        if tag == "dsm":
            return getattr(tspy.Object.DrawingStyle, recipe[1])
        if tag == "st":
            return tspy.Shader.ShaderType(recipe[1])
        if tag == "stm":
            return getattr(tspy.Shader.ShaderType, recipe[1])
        if tag == "src":
            return self.sources[recipe[1]]
        if tag == "keys":
            count, pattern = recipe[1], recipe[2]
            return [bool((i * 7 + pattern) % 3 == 0) for i in range(count)] if pattern >= 0 else [1] * count
        if tag == "npscalar":
            return getattr(np, recipe[1])(recipe[2])
        if tag == "object":
            return object()
        if tag == "cb":
            return self.callback(recipe[1], None)
        raise ValueError(f"unknown value recipe {recipe!r}")

    def values(self, specs):
        return [self.value(recipe) for recipe in specs]

    def keywords(self, specs):
        return {name: self.value(recipe) for name, recipe in specs}

    def store(self, result):
        if result is None:
            return
        for cls, kind in self.result_kinds:
            if isinstance(result, cls):
                self.pools[kind].append(result)
                if kind == "Object":
                    self.objects_made.append(result)
                return
        if callable(result):
            self.pools["callable"].append(result)

    # --- steps ----------------------------------------------------------------

    def execute(self, step):
        self.nested_draws_left = NESTED_DRAWS_PER_STEP
        self.count(step, self.perform(step))

    def perform(self, step):
        op = step[0]
        if op == "new":
            _, kind, args, kwargs = step
            return outcome(self.guarded(lambda: self.construct(kind, args, kwargs)))
        if op == "static":
            _, cls, method, args, kwargs = step
            return outcome(self.guarded(lambda: self.store(getattr(self.classes[cls], method)(
                *self.values(args), **self.keywords(kwargs)))))
        if op == "vec3op":
            _, left, operator, right = step
            return outcome(self.guarded(lambda: vec3_operation(self.value(left), operator, self.value(right))))
        if op == "drop":
            _, kind, index = step
            pool = self.pools.get(kind)
            if not pool:
                return "skipped"
            del pool[index % len(pool)]
            gc.collect()
            return "ok"
        kind, index = {"call": (step[1], step[2]), "setcb": ("Object", step[1]), "callable": ("callable", step[1])}[op]
        target = self.pick(kind, index)
        if target is None:
            return "skipped"
        if op == "call":
            return outcome(self.call_method(kind, target, *step[3:]))
        if op == "setcb":
            return outcome(self.guarded(lambda: target.set_uniforms_callback(self.callback(step[2], target))))
        return outcome(self.guarded(lambda: target(*self.values(step[2]))))

    def construct(self, kind, args, kwargs):
        values = self.values(args)
        made = self.classes[kind](*values, **self.keywords(kwargs))
        self.store(made)
        if kind == "UserMouseCamera":
            self.mouse_cameras[id(made)] = (made, values[0])

    def call_method(self, kind, target, method, args, kwargs):
        draws = (kind, method) in DRAW_METHODS
        mouse = self.mouse_cameras.get(id(target)) if kind == "UserMouseCamera" else None
        clean = draws and self.gl_bindings() == (0, 0)
        before = camera_health(mouse[1]) if mouse else None

        succeeded = self.guarded(lambda: self.store(getattr(target, method)(*self.values(args),
                                                                            **self.keywords(kwargs))))
        if succeeded and clean:
            program, vertex_array = self.gl_bindings()
            if program != 0 or vertex_array != 0:
                raise InvariantBroken(f"after {kind}.{method}() the current program is {program} and the bound "
                                      f"vertex array is {vertex_array}; both should be 0")
        if mouse:
            after = camera_health(mouse[1])
            spoiled = [name for name, health in before.items() if health != "nan" and after[name] == "nan"]
            if spoiled:
                raise InvariantBroken(f"UserMouseCamera.{method}() put NaN into its camera's "
                                      f"{', '.join(spoiled)}: {describe_camera(mouse[1])}")
        return succeeded

    def gl_bindings(self):
        GL = self.GL
        return (int(GL.glGetIntegerv(GL.GL_CURRENT_PROGRAM)), int(GL.glGetIntegerv(GL.GL_VERTEX_ARRAY_BINDING)))

    def guarded(self, action):
        """Runs one call of the API: any Exception is an answer, but a
        BaseException that is not one, a SystemError or pybind11's words for a
        failed internal conversion are faults."""
        try:
            action()
            return True
        except InvariantBroken:
            raise
        except SystemError:
            raise_fault()
        except Exception as error:
            text = str(error)
            if any(words in text for words in INTERNAL_ERROR_TEXTS):
                raise InvariantBroken(f"internal conversion error: {type(error).__name__}: {text}") from error
            return False
        except BaseException:
            raise_fault()

    # --- callbacks ------------------------------------------------------------

    def callback(self, recipe, own):
        """A Python uniforms callback described by `recipe`; `own` is the object it
        is being set on. Objects it refers to are picked now, as a program that
        closes over them would."""
        tag = recipe[0]
        if tag == "noop":
            return lambda program: None
        if tag == "raise":
            def raising(program):
                raise ValueError("raised by a uniforms callback")
            return raising
        if tag == "no_args":
            return lambda: None
        if tag == "returns":
            value = self.value(recipe[1])
            return lambda program: value
        if tag == "not_callable":
            return self.value(recipe[1])
        if tag == "seq":
            parts = [self.callback(part, own) for part in recipe[1]]

            def in_turn(program):
                for part in parts:
                    part(program)
            return in_turn
        if tag == "set_uniform":
            name, args = self.value(recipe[1]), self.values(recipe[2])
            return lambda program: program.uniform_variable(name).set(*args)
        if tag == "set_mvp":
            camera = self.pick("Camera", recipe[1]) or self.tspy.Camera()
            return lambda program: program.uniform_variable("mvp").set(camera.model_view_projection_matrix())
        if tag == "draw_self":
            return self.recursive(lambda: own.draw(), recipe[1])
        if tag == "draw_self_forever":
            return lambda program: own.draw()
        if tag in ("draw", "redraw"):
            kind, method = {"Object": ("Object", "draw"), "Scene": ("Scene", "draw"), "Frame": ("Frame", "draw"),
                            "Engine": ("Engine", "redraw")}[recipe[1]]
            target = self.pick(kind, recipe[2])
            if target is None:
                return lambda program: None
            return self.recursive(getattr(target, method), recipe[3])
        if tag == "clear_self":
            return lambda program: own.set_uniforms_callback(None)
        if tag == "replace_self":
            replacement = self.callback(recipe[1], own)
            return lambda program: own.set_uniforms_callback(replacement)
        if tag == "style_self":
            style = self.value(recipe[1])
            return lambda program: own.set_drawing_style(style)
        if tag == "model_self":
            model = self.value(recipe[1])
            return lambda program: own.set_model_matrix(model)
        if tag == "move_scene":
            scene, models = self.pick("Scene", recipe[1]), self.value(recipe[2])
            return lambda program: scene.set_model_matrices(models) if scene is not None else None
        # The graph-growing callbacks add a few times at most: the draw loops walk
        # what is added while they run, so adding on every call never ends.
        if tag == "add_self_to":
            scene = self.pick("Scene", recipe[1])
            return self.limited(lambda: scene.add_object(own) if scene is not None else None)
        # Removal and hiding may refuse (the node is not held there): the
        # refusal is a ValueError, which the step expects like any other.
        if tag == "remove_self_from":
            scene = self.pick("Scene", recipe[1])
            return lambda program: scene.remove_object(own) if scene is not None else None
        if tag == "remove_object_from":
            scene, obj = self.pick("Scene", recipe[1]), self.pick("Object", recipe[2])
            return lambda program: scene.remove_object(obj) if scene is not None and obj is not None else None
        if tag == "remove_scene_from":
            frame, scene = self.pick("Frame", recipe[1]), self.pick("Scene", recipe[2])
            return lambda program: frame.remove_scene(scene) if frame is not None and scene is not None else None
        if tag == "remove_frame_from":
            engine, frame = self.pick("Engine", recipe[1]), self.pick("Frame", recipe[2])
            return lambda program: engine.remove_frame(frame) if engine is not None and frame is not None else None
        if tag == "hide":
            obj, flag = self.pick("Object", recipe[1]), recipe[2]
            return lambda program: obj.set_visible(flag) if obj is not None else None
        if tag == "pick":
            engine, x, y = self.pick("Engine", recipe[1]), recipe[2], recipe[3]
            return lambda program: engine.pick(x, y) if engine is not None else None
        if tag == "add_scene_to":
            frame, scene = self.pick("Frame", recipe[1]), self.pick("Scene", recipe[2])
            return self.limited(lambda: frame.add_scene(scene) if frame is not None and scene is not None else None)
        if tag == "add_frame_to":
            engine, frame = self.pick("Engine", recipe[1]), self.pick("Frame", recipe[2])
            return self.limited(lambda: engine.add_frame(frame) if engine is not None and frame is not None else None)
        if tag == "resize":
            engine = self.pick("Engine", recipe[1])
            width, height = recipe[2], recipe[3]
            return lambda program: engine.resize(width, height) if engine is not None else None
        if tag == "set_camera":
            scene, camera = self.pick("Scene", recipe[1]), self.pick("Camera", recipe[2])
            return lambda program: scene.set_camera(camera) if scene is not None and camera is not None else None
        if tag == "bind_program":
            other = self.pick("ShaderProg", recipe[1])
            return lambda program: other.bind() if other is not None else None
        if tag == "bind_buffer":
            buffer = self.pick("Buffer", recipe[1])
            return lambda program: buffer.bind() if buffer is not None else None
        if tag == "add_index":
            buffer, indices = self.pick("Buffer", recipe[1]), recipe[2]
            return lambda program: buffer.add_index_buffer(indices) if buffer is not None else None
        if tag == "call_getter":
            other = self.pick("Object", recipe[1])

            def through_getter(program):
                got = other.set_uniforms_callback() if other is not None else None
                if got is not None:
                    got(program)
            return through_getter
        if tag == "mouse":
            mouse = self.pick("UserMouseCamera", recipe[1])
            x, y = recipe[2], recipe[3]

            def steer(program):
                if mouse is not None:
                    mouse.process_mouse_press(x, y, True, True)
                    mouse.process_cursore_movement(y, x)
                    mouse.process_wheel(x)
            return steer
        if tag == "drop_pools":
            def drop(program):
                for pool in self.pools.values():
                    pool.clear()
                gc.collect()
            return drop
        raise ValueError(f"unknown callback recipe {recipe!r}")

    @staticmethod
    def limited(action, times=3):
        calls = [0]

        def at_most(program):
            if calls[0] < times:
                calls[0] += 1
                action()
        return at_most

    def recursive(self, action, depth):
        """A callback that runs `action` (which may draw the object it is set
        on) up to `depth` levels deep. Draws started from callbacks share a
        budget per step, or callbacks drawing each other would multiply."""
        level = [0]

        def nested(program):
            if level[0] >= depth or self.nested_draws_left <= 0:
                return
            self.nested_draws_left -= 1
            level[0] += 1
            try:
                action()
            finally:
                level[0] -= 1
        return nested


def outcome(succeeded):
    return "ok" if succeeded else "raised"


def raise_fault():
    error = sys.exc_info()[1]
    raise InvariantBroken(f"{type(error).__name__} escaped: {error}\n{traceback.format_exc(limit=6)}") from error


def make_array(dtype, shape, values, layout):
    count = int(np.prod(shape)) if shape else 1
    flat = [values[i % len(values)] if values else 0 for i in range(count)]
    with np.errstate(all="ignore"):
        if dtype == "object":
            array = np.array(flat, dtype=object).reshape(shape)
        else:
            array = np.array(np.array(flat, dtype=np.float64).astype(dtype, casting="unsafe")).reshape(shape)
    if layout == "fortran":
        return np.asfortranarray(array)
    if layout == "strided" and array.ndim >= 1:
        doubled = np.repeat(array, 2, axis=0)
        return doubled[::2]
    if layout == "transposed" and array.ndim == 2:
        return np.ascontiguousarray(array.T).T
    if layout == "readonly":
        array.flags.writeable = False
    return array


def vec3_operation(left, operator, right):
    if operator == "+":
        return left + right
    if operator == "-":
        return left - right
    if operator == "*":
        return left * right
    if operator == "/":
        return left / right
    if operator == "neg":
        return -left
    if operator == "str":
        return str(left)
    if operator == "setx":
        left.x = right
        return left
    raise ValueError(operator)


def finiteness(values):
    values = np.asarray(values, dtype=np.float64)
    if np.isnan(values).any():
        return "nan"
    return bool(np.isfinite(values).all())


def camera_health(camera):
    """For each vector and matrix of the camera: True if finite, False if
    infinite somewhere, "nan" if NaN somewhere. The controller may meet NaN
    that a caller put into the camera, or infinities, but must not make a
    quantity NaN that was not."""
    health = {}
    for name in CAMERA_VECTORS:
        v = getattr(camera, name)()
        health[name] = finiteness([v.x, v.y, v.z])
    for name in CAMERA_MATRICES:
        health[name] = finiteness(np.asarray(getattr(camera, name)()))
    return health


def describe_camera(camera):
    return ", ".join(f"{name}={getattr(camera, name)()}" for name in CAMERA_VECTORS)


def read_exact(stream, size):
    data = b""
    while len(data) < size:
        chunk = stream.read(size - len(data))
        if not chunk:
            return None
        data += chunk
    return data


def main():
    faulthandler.enable()
    replies = os.fdopen(os.dup(1), "wb")
    os.dup2(2, 1)
    sys.stdout = sys.stderr
    requests = sys.stdin.buffer
    worker = Worker()
    import tspy

    print(f"fuzz worker {os.getpid()}: tspy from {tspy.__file__}", file=sys.stderr, flush=True)

    def reply(message):
        data = pickle.dumps(message)
        replies.write(struct.pack("<I", len(data)) + data)
        replies.flush()

    reply(("ready", tspy.__file__))
    while True:
        header = read_exact(requests, 4)
        if header is None:
            return
        request = pickle.loads(read_exact(requests, struct.unpack("<I", header)[0]))
        if request[0] == "quit":
            return
        try:
            answer = worker.run(request[1])
        except Exception:
            # A fault of the fuzzer itself, not of tspy: say so rather than die.
            answer = ("error", {"message": traceback.format_exc(), "step": None, "tally": {}})
        reply(answer)


if __name__ == "__main__":
    main()
