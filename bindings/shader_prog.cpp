#include <cstddef>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <glm/mat2x2.hpp>
#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "bindings/bindings.h"
#include "bindings/uniform_values.h"
#include "engine/shader.h"
#include "engine/shader_prog.h"
#include "engine/shader_program_exception.h"

namespace py = pybind11;

namespace tspy {

namespace {

using uniform_t = TS::shader_prog_t::uniform_variable_t;

// The value is one number: a count above 1 would make GL read past it.
void check_single_value_count(std::size_t count) {
    if (count > 1)
        throw py::value_error("count " + std::to_string(count) +
                              " would read past the single value given: use a count of 0 or 1");
}

// What the overloads of `set` hand their values to: the variable itself, which
// uploads them, or a recorder, which keeps what the variable would upload.
// Either way the variable's convert() checks and converts them.
const uniform_t& variable_of(const uniform_t& variable) { return variable; }
const uniform_t& variable_of(const uniform_recorder& recorder) { return *recorder.variable; }

template <typename Target, typename T, bool first>
void set_value(Target& target, quick_arg<T, first> value) {
    target.set(value.value);
}

template <typename Target, typename T>
void set_plain(Target& target, const T& value) {
    target.set(value);
}

template <typename Target, typename T>
void set_with_count(Target& target, T value, std::size_t count) {
    check_single_value_count(count);
    target.set(&value, count);
}

template <typename Target>
void set_float_with_count(Target& target, exact_float value, std::size_t count) {
    check_single_value_count(count);
    target.set(&value.value, count);
}

template <typename Target>
void set_float(Target& target, exact_float value) {
    target.set(value.value);
}

// The uniforms that take float arrays or a Vec3 are told apart by what their
// GL type's converter uploads (engine/uniform_converter.h): one kind of upload
// for each of these types.
using call_t = TS::uniform_call_t;

// What to pass, instead of an array of numbers, for a value of `variable`, a
// uniform that is no block; nullptr when no array or class value fits it.
const char* instead_of_a_block(const uniform_t& variable) {
    switch (variable.converter().call) {
    case call_t::f2: return "an array of shape (1, 2)";
    case call_t::f3: return "a Vec3";
    case call_t::f4: return "an array of shape (1, 4)";
    case call_t::m2: return "an array of shape (2, 2)";
    case call_t::m3: return "an array of shape (3, 3)";
    case call_t::m4: return "a Mat4 or an array of shape (4, 4)";
    default: return nullptr;
    }
}

// An array of numbers reaches the block overloads before the array one (they
// were there first), so the engine's refusal on a plain uniform says what the
// caller meant to pass; a list keeps the engine's words.
template <typename Target, typename T, bool first>
void set_block(Target& target, const quick_arg<std::vector<T>, first>& values) {
    const uniform_t& variable = variable_of(target);
    if (values.from_array && variable.enabled() && variable.buffer() == 0)
        if (const char* instead = instead_of_a_block(variable))
            throw TS::shader_program_exception_t("Uniform [" + variable.name() +
                                                 "] is not a uniform block! An array of numbers sets a uniform "
                                                 "block; for this uniform pass " +
                                                 std::string(instead));
    target.set(values.value);
}

// `count` elements of an array uniform, converted into GLM's layout.
template <typename Target>
void upload_elements(Target& variable, const float_array& array, bool matrices, int order, std::size_t count) {
    if (!matrices) {
        if (order == 2) {
            std::vector<glm::vec2> values(count);
            if (count) std::memcpy(values.data(), array.data(), count * sizeof(glm::vec2));
            variable.set(values.data(), count);
        } else {
            std::vector<glm::vec4> values(count);
            if (count) std::memcpy(values.data(), array.data(), count * sizeof(glm::vec4));
            variable.set(values.data(), count);
        }
    } else if (order == 2) {
        std::vector<glm::mat2> values(count);
        if (count) to_column_major(array.data(), count, 2, &values[0][0][0]);
        variable.set(values.data(), count);
    } else if (order == 3) {
        std::vector<glm::mat3> values(count);
        if (count) to_column_major(array.data(), count, 3, &values[0][0][0]);
        variable.set(values.data(), count);
    } else {
        std::vector<glm::mat4> values(count);
        if (count) to_column_major(array.data(), count, 4, &values[0][0][0]);
        variable.set(values.data(), count);
    }
}

// Uploads `count` elements of `order`-component vectors or `order`×`order`
// matrices given row after row.
template <typename Target>
void upload(Target& target, const float_array& array, bool matrices, int order, std::size_t count, bool single) {
    const uniform_t& variable = variable_of(target);
    const call_t calls[2][5] = {{call_t::none, call_t::none, call_t::f2, call_t::none, call_t::f4},
                                {call_t::none, call_t::none, call_t::m2, call_t::m3, call_t::m4}};
    const call_t call = calls[matrices ? 1 : 0][order];
    // GL takes more elements than the uniform holds without a word and drops
    // them (or, for a uniform that is no array, drops the whole call).
    if (variable.enabled() && variable.converter().call == call && variable.location() >= 0 &&
        count > static_cast<std::size_t>(variable.size()))
        throw py::value_error("set(): uniform [" + variable.name() + "] holds " + std::to_string(variable.size()) +
                              (variable.size() == 1 ? " element" : " elements") + ", got " +
                              std::to_string(count) + " in an array of shape " + array.shape_text());
    if (single) {
        // One element: on the stack, to the setter of its type.
        if (!matrices) {
            if (order == 2) target.set(glm::vec2(array.data()[0], array.data()[1]));
            else target.set(glm::vec4(array.data()[0], array.data()[1], array.data()[2], array.data()[3]));
        } else if (order == 2) {
            glm::mat2 value;
            to_column_major(array.data(), 1, 2, &value[0][0]);
            target.set(value);
        } else if (order == 3) {
            glm::mat3 value;
            to_column_major(array.data(), 1, 3, &value[0][0]);
            target.set(value);
        } else {
            glm::mat4 value;
            to_column_major(array.data(), 1, 4, &value[0][0]);
            target.set(value);
        }
        return;
    }
    upload_elements(target, array, matrices, order, count);
}

template <typename Target>
void set_array(Target& target, set_array_arg arg) {
    const uniform_t& variable = variable_of(target);
    const float_array array(arg.source, "set()");
    const auto dim = [&](int i) { return array.dim(i); };
    const bool square = array.ndim() == 2 && dim(0) == dim(1) && dim(0) >= 2 && dim(0) <= 4;
    // (2, 2) and (4, 4) also read as two or four vectors; the uniform's type tells which.
    const bool vector_uniform = variable.converter().call == call_t::f2 || variable.converter().call == call_t::f4;
    if (square && !(vector_uniform && dim(0) != 3)) {
        upload(target, array, true, static_cast<int>(dim(0)), 1, true);
        return;
    }
    if (array.ndim() == 3 && dim(1) == dim(2) && dim(1) >= 2 && dim(1) <= 4) {
        upload(target, array, true, static_cast<int>(dim(1)), static_cast<std::size_t>(dim(0)), false);
        return;
    }
    if (array.ndim() == 1 && (dim(0) == 2 || dim(0) == 4)) {
        upload(target, array, false, static_cast<int>(dim(0)), 1, true);
        return;
    }
    if (array.ndim() == 2 && (dim(1) == 2 || dim(1) == 4)) {
        upload(target, array, false, static_cast<int>(dim(1)), static_cast<std::size_t>(dim(0)), false);
        return;
    }
    throw py::value_error("set(): a float array must have shape (2, 2), (3, 3) or (4, 4) for a matrix, "
                          "(N, 2, 2), (N, 3, 3) or (N, 4, 4) for an array of matrices, (2,) or (4,) for a vector, "
                          "or (N, 2) or (N, 4) for an array of vectors; got shape " +
                          array.shape_text());
}

// The overloads of `set`, in their order, over `Target`: each handed to `add`.
// Arrays come after every other overload, so a value one of those takes still goes there.
template <typename Target, typename Add>
void add_set_overloads(Add&& add) {
    add(&set_block<Target, glm::vec2, true>);
    add(&set_block<Target, glm::vec3, false>);
    add(&set_block<Target, glm::vec4, false>);
    add(&set_block<Target, int, false>);
    add(&set_block<Target, float, false>);
    add(&set_with_count<Target, int>);
    add(&set_with_count<Target, unsigned int>);
    add(&set_float_with_count<Target>);
    add(&set_float<Target>);
    add(&set_value<Target, int, false>);
    add(&set_plain<Target, glm::vec2>);
    add(&set_value<Target, glm::vec3, false>);
    add(&set_plain<Target, glm::vec4>);
    add(&set_plain<Target, glm::mat2>);
    add(&set_plain<Target, glm::mat3>);
    add(&set_value<Target, glm::mat4, false>);
    add(&set_array<Target>);
}

// One recording overload, chained after `before`.
template <typename... Args>
py::object recording_overload(void (*body)(uniform_recorder&, Args...), const py::object& before) {
    return py::cpp_function(
        [body](recorder_arg arg, Args... args) { body(*arg.recorder, std::forward<Args>(args)...); },
        py::name("set"), py::sibling(before));
}

py::object* recording_set = nullptr;

// What classify_set_arg() found for the value being dispatched.
struct set_arg_memo {
    PyObject* value = nullptr;
    set_arg_kind kind = set_arg_kind::other;
};
thread_local set_arg_memo last_set_arg;

bool is_exact_numpy_array(PyObject* src) { return std::strcmp(Py_TYPE(src)->tp_name, "numpy.ndarray") == 0; }

// An integer attribute of a numpy array, looked up by an interned name.
Py_ssize_t long_attribute(PyObject* src, PyObject* name) {
    py::object value = py::reinterpret_steal<py::object>(PyObject_GetAttr(src, name));
    if (!value) throw py::error_already_set();
    const Py_ssize_t result = PyLong_AsSsize_t(value.ptr());
    if (result == -1 && PyErr_Occurred()) throw py::error_already_set();
    return result;
}

PyObject* interned(const char* text) {
    PyObject* name = PyUnicode_InternFromString(text);
    if (name == nullptr) throw py::error_already_set();
    return name;  // kept for the life of the process
}

// The entry of `set` (below) and what it hands values to.
PyTypeObject* uniform_type = nullptr;
PyTypeObject* mat4_type = nullptr;

// The entry of `set`. A per-object uniforms callback most often passes a Mat4
// or a numpy matrix; for these two the overload pybind11 would reach is known
// before any trial (every overload before it refuses the value in the first
// pass, see uniform_args.h), so the entry calls it at once. Everything else,
// subclasses of either included, goes to `overloads`: pybind11's own function
// of every overload, in their order. So does a value whose quick call failed:
// every failure comes before anything is uploaded (the engine checks, then
// calls GL), so the overloads reach the same one again and raise its error,
// translated by pybind11 as for any other call.
PyObject* set_entry(PyObject* overloads, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    if (kwnames == nullptr && nargs == 2 && Py_TYPE(args[0]) == uniform_type) {
        PyObject* value = args[1];
        const bool is_mat4 = Py_TYPE(value) == mat4_type;
        try {
            if (is_mat4 || (is_exact_numpy_array(value) && classify_set_arg(value, true) == set_arg_kind::numpy_rows)) {
                uniform_t& variable = py::handle(args[0]).cast<uniform_t&>();
                if (is_mat4)
                    variable.set(py::handle(value).cast<const glm::mat4&>());
                else
                    set_array(variable, set_array_arg{value});
                Py_RETURN_NONE;
            }
        } catch (py::error_already_set&) {
            // Dropped with the exception: the overloads raise it again.
        } catch (...) {
        }
    }
    return PyObject_Vectorcall(overloads, args, static_cast<std::size_t>(nargs), kwnames);
}

// Makes set_entry() the class's `set`, over pybind11's function of the
// overloads, with that function's name and docstring (the overloads' listing),
// bound to instances as pybind11 binds methods. Only documented Python C API:
// the overloads stay an ordinary pybind11 function, untouched, and the class
// attribute is replaced as Python code would replace it. Runs after the last
// `def("set", ...)`, which would otherwise not see the overloads to chain to.
void install_set_entry(py::class_<uniform_t, std::shared_ptr<uniform_t>>& uniform_class) {
    // Python hands the class's methods out wrapped; the entry calls the function itself.
    py::object overloads = uniform_class.attr("set");
    if (PyInstanceMethod_Check(overloads.ptr())) overloads = overloads.attr("__func__");
    // The method definition and its docstring live as long as the process, as
    // pybind11's own do.
    static const std::string doc = py::str(overloads.attr("__doc__"));
    static PyMethodDef definition = {
        "set", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&set_entry)), METH_FASTCALL | METH_KEYWORDS,
        doc.c_str()};
    uniform_type = reinterpret_cast<PyTypeObject*>(uniform_class.ptr());
    mat4_type = reinterpret_cast<PyTypeObject*>(py::type::of<glm::mat4>().ptr());
    py::object module_name = uniform_class.attr("__module__");
    py::object entry =
        py::reinterpret_steal<py::object>(PyCFunction_NewEx(&definition, overloads.ptr(), module_name.ptr()));
    if (!entry) throw py::error_already_set();
    py::object method = py::reinterpret_steal<py::object>(PyInstanceMethod_New(entry.ptr()));
    if (!method) throw py::error_already_set();
    py::setattr(uniform_class, "set", method);
}

}  // namespace

TS::uniform_value_t record_set_value(const std::shared_ptr<uniform_t>& variable, py::handle value) {
    uniform_recorder recorder{variable, std::nullopt};
    const py::capsule arg(&recorder, recorder_capsule);
    (*recording_set)(arg, value);
    if (!recorder.value) throw std::invalid_argument("uniform [" + variable->name() + "] takes no value");
    return std::move(*recorder.value);
}

set_arg_kind classify_set_arg(PyObject* src, bool first_overload) {
    // The first overload runs first in each pass and classifies afresh; the
    // others trust the answer only for the same object, which is alive for the
    // whole dispatch (its arguments hold it), so the address cannot be reused.
    if (!first_overload && last_set_arg.value == src) return last_set_arg.kind;
    set_arg_kind kind = set_arg_kind::other;
    if (is_exact_numpy_array(src)) {
        kind = set_arg_kind::numpy_array;
        static PyObject* const ndim_name = interned("ndim");
        static PyObject* const size_name = interned("size");
        const Py_ssize_t ndim = long_attribute(src, ndim_name);
        const Py_ssize_t size = long_attribute(src, size_name);
        if (ndim >= 2) {
            const Py_ssize_t rows = PyObject_Length(src);
            if (rows < 0) throw py::error_already_set();
            if (rows >= 1 && size >= 2 * rows) kind = set_arg_kind::numpy_rows;
        } else if (size >= 2) {
            kind = set_arg_kind::numpy_several;
        }
    }
    last_set_arg = {src, kind};
    return kind;
}

void bind_shader_prog(py::module_& m) {
    using TS::shader_prog_t;
    using TS::shader_t;
    py::class_<shader_prog_t, std::shared_ptr<shader_prog_t>> shader_prog(m, "ShaderProg");
    shader_prog
        .def(py::init<const std::shared_ptr<shader_t>&, const std::shared_ptr<shader_t>&,
                      const std::shared_ptr<shader_t>&>(),
             py::arg("vertex_shader") = py::none(), py::arg("fragment_shader") = py::none(),
             py::arg("geometry_shader") = py::none())
        .def("bind", &shader_prog_t::bind, "Bind shader program")
        .def("unbind", &shader_prog_t::unbind, "Unbind shader program")
        .def_static("create_default", &shader_prog_t::create_default, "Create default shader program")
        // An unknown name, or one the linker optimised away, gives None; the
        // optional makes the signature (and so the stubs) say so.
        .def(
            "uniform_variable",
            [](const shader_prog_t& program, const std::string& name) -> std::optional<std::shared_ptr<uniform_t>> {
                if (auto variable = program.uniform_variable(name)) return variable;
                return std::nullopt;
            },
            "Get uniform variable by name", py::arg("name"));

    py::class_<uniform_t, std::shared_ptr<uniform_t>> uniform_variable(shader_prog, "UniformVariable");
    add_set_overloads<uniform_t>([&](auto body) { uniform_variable.def("set", body); });
    install_set_entry(uniform_variable);
    // The same overloads over a recorder, which Object.set_uniform calls
    // (record_set_value); kept for the life of the process, as the class's own.
    auto* recorded = new py::object();
    add_set_overloads<uniform_recorder>([&](auto body) { *recorded = recording_overload(body, *recorded); });
    recording_set = recorded;

    // After the defined names, the nested class included: the texts
    // create_default builds from, for programs of one's own that start from
    // them (and for peers drawing the same thing).
    shader_prog.def_static(
        "default_sources",
        [] {
            return std::make_pair(std::string(shader_prog_t::default_vertex_source),
                                  std::string(shader_prog_t::default_fragment_source));
        },
        "GLSL sources of the default program: (vertex, fragment)");
}

}  // namespace tspy

