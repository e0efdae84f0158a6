"""The module itself: docstring, registration order, nesting, holders' visible
consequences, the opaque Mat4 and Engine.__version__."""

import glob
import os
import re
import shutil
import subprocess
import sys

import pytest

import tspy
from helpers import needed_libraries, tool_env
from signatures import overloads, registered_names

MODULE_CLASSES = ["Vec3", "Mat4", "Engine", "Frame", "Scene", "Camera", "Object", "Shader", "ShaderProg",
                  "Buffer", "BuiltinObjects", "UserMouseCamera"]
ALL_CLASSES = [getattr(tspy, name) for name in MODULE_CLASSES] + [tspy.ShaderProg.UniformVariable]


def test_module_docstring():
    assert tspy.__doc__ == "The python bindings for Tessor"


def test_module_attributes_are_the_classes_in_registration_order():
    assert [name for name in vars(tspy) if not name.startswith("__")] == MODULE_CLASSES


# A parameter whose class is registered later is named by its engine type.
@pytest.mark.parametrize("function, parameter", [
    (tspy.Engine.add_frame, "frame: TS::frame_t"),
    (tspy.Frame.add_scene, "scene: TS::scene_t"),
    (tspy.Scene.set_camera, "camera: TS::camera_t"),
    (tspy.UserMouseCamera.__init__, "arg0: tspy.Camera"),
])
def test_signature_text_shows_registration_order(function, parameter):
    assert parameter in function.__doc__


@pytest.mark.parametrize("name", ["DrawingStyle", "ShaderType", "UniformVariable"])
def test_nested_types_are_not_module_attributes(name):
    assert not hasattr(tspy, name)


def test_nested_types_live_in_their_class():
    assert tspy.Object.DrawingStyle.DS_lines is not None
    assert tspy.Shader.ShaderType.VERTEX is not None
    assert tspy.ShaderProg.UniformVariable.__qualname__ == "ShaderProg.UniformVariable"


@pytest.mark.parametrize("cls, enum", [(tspy.Object, tspy.Object.DrawingStyle), (tspy.Shader, tspy.Shader.ShaderType)])
def test_enum_members_are_not_exported_into_the_class(cls, enum):
    members = list(enum.__members__)
    assert members
    assert [name for name in members if hasattr(cls, name)] == []


@pytest.mark.parametrize("cls", ALL_CLASSES, ids=lambda cls: cls.__name__)
def test_no_class_docstring(cls):
    assert cls.__doc__ is None


@pytest.mark.parametrize("cls", ALL_CLASSES, ids=lambda cls: cls.__name__)
def test_no_python_base_class_and_no_instance_dictionary(cls):
    assert [base.__name__ for base in cls.__mro__[1:]] == ["pybind11_object", "object"]
    assert cls.__dictoffset__ == 0


@pytest.mark.parametrize("make", [lambda: tspy.Vec3(1, 2, 3), tspy.Camera, lambda: tspy.Camera().normal_matrix(),
                                  lambda: tspy.UserMouseCamera(tspy.Camera())],
                         ids=["Vec3", "Camera", "Mat4", "UserMouseCamera"])
def test_instances_accept_no_new_attributes(make):
    instance = make()
    with pytest.raises(AttributeError):
        instance.colour = 1


@pytest.mark.parametrize("cls", [tspy.Mat4, tspy.BuiltinObjects])
def test_classes_without_constructor(cls):
    with pytest.raises(TypeError):
        cls()


def test_mat4_is_opaque_with_the_default_repr():
    matrix = tspy.Camera().projection_matrix()
    assert type(matrix) is tspy.Mat4
    assert re.fullmatch(r"<tspy\.Mat4 object at 0x[0-9a-f]+>", repr(matrix))
    assert str(matrix) == repr(matrix)
    assert registered_names(tspy.Mat4) == ["__init__"]


def test_version_on_the_class():
    assert tspy.Engine.__version__ == "No version defined"
    assert vars(tspy.Engine)["__version__"].__doc__ == "Version of the build"


def test_version_is_registered_after_the_methods():
    # The share-group methods and the others that came later follow the defined surface.
    assert registered_names(tspy.Engine) == ["__init__", "resize", "redraw", "add_frame", "__version__",
                                             "current_context", "share_contexts", "remove_frame", "pick", "draw_stats"]


def test_version_cannot_be_assigned_on_the_class():
    with pytest.raises(AttributeError):
        tspy.Engine.__version__ = "1.0"
    assert tspy.Engine.__version__ == "No version defined"


def test_version_on_an_instance(engine):
    assert engine.__version__ == "No version defined"
    with pytest.raises(AttributeError):
        engine.__version__ = "1.0"
    assert engine.__version__ == "No version defined"
    assert tspy.Engine.__version__ == "No version defined"


ENGINE_SURFACE = [
    ("__init__", [((), "")]),
    ("resize", [(("width", "height"), "Resize render window")]),
    ("redraw", [((), "Draw frame")]),
    ("add_frame", [(("frame",), "Add frame to render window")]),
]


@pytest.mark.parametrize("name, expected", ENGINE_SURFACE, ids=[row[0] for row in ENGINE_SURFACE])
def test_engine_argument_names_and_docstrings(name, expected):
    assert overloads(getattr(tspy.Engine, name)) == expected


def test_engine_keyword_calls(gl):
    engine = tspy.Engine()
    frame = tspy.Frame()
    engine.add_frame(frame=frame)
    engine.resize(width=32, height=16)
    assert list(gl.glGetIntegerv(gl.GL_VIEWPORT)) == [0, 0, 32, 16]


# Interpreters of other minor versions, where this machine has them.
def _other_interpreters():
    roots = [os.environ.get("PYENV_ROOT", os.path.expanduser("~/.pyenv"))]
    candidates = set(glob.glob(os.path.join(roots[0], "versions", "3.*", "bin", "python3")))
    candidates.update(filter(None, (shutil.which(f"python3.{minor}") for minor in range(6, 20))))
    found = {}
    for path in sorted(candidates):
        try:
            # A launcher in front of an interpreter may be a shell script.
            probe = subprocess.run([path, "-c", "import sys; print(sys.version_info[1])"], capture_output=True,
                                   text=True, timeout=30, env=tool_env())
        except (OSError, subprocess.TimeoutExpired):
            continue
        minor = probe.stdout.strip()
        if probe.returncode == 0 and minor.isdigit() and int(minor) != sys.version_info[1]:
            found.setdefault(int(minor), path)
    return [found[minor] for minor in sorted(found)]


def _foreign_env():
    """For another interpreter (and any launcher script in front of it) loading
    this module: a sanitized build needs its runtime loaded first, so that stays;
    the leak check does not, since what such a process keeps at exit is its own."""
    env = tool_env()
    if "LD_PRELOAD" in os.environ:
        env["LD_PRELOAD"] = os.environ["LD_PRELOAD"]
        env["ASAN_OPTIONS"] = os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
    return env


def test_import_refuses_another_minor_version(tmp_path):
    interpreters = _other_interpreters()
    if not interpreters:
        pytest.skip("no interpreter of another minor version on this machine")
    # Under a suffix every interpreter tries, so that the module's own check is reached.
    shutil.copy(tspy.__file__, tmp_path / "tspy.so")
    # With the engine library where the module's RPATH of an installed wheel
    # looks ($ORIGIN/tessor), under the name the module needs.
    with open("/proc/self/maps", encoding="utf-8") as maps:
        engine_library = next(line.split()[-1] for line in maps if "libtessor_engine" in line)
    [needed] = [name for name in needed_libraries(tspy.__file__) if "tessor_engine" in name]
    (tmp_path / "tessor").mkdir()
    shutil.copy(engine_library, tmp_path / "tessor" / needed)
    built_for = f"{sys.version_info[0]}.{sys.version_info[1]}"
    reached_check = False
    for interpreter in interpreters:
        result = subprocess.run(
            [interpreter, "-c", "import sys\ntry:\n import tspy\nexcept ImportError as e:\n print(sys.version)\n"
             " print(e)\nelse:\n print('imported')"],
            capture_output=True, text=True, timeout=60, cwd=tmp_path, env=_foreign_env())
        assert result.returncode == 0, result.stderr
        version, _, message = result.stdout.rstrip("\n").partition("\n")
        assert version != "imported", interpreter
        # An older interpreter may already lack a symbol the module links against.
        if "undefined symbol" in message:
            continue
        assert message == (f"Python version mismatch: module was compiled for Python {built_for}, "
                           f"but the interpreter version is incompatible: {version}.")
        reached_check = True
    if not reached_check:
        pytest.skip("every other interpreter refused the module before its version check")

