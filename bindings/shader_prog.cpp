#include <cstddef>
#include <memory>
#include <string>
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
#include "bindings/contexts.h"
#include "bindings/conversions.h"
#include "engine/shader.h"
#include "engine/shader_prog.h"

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

// Binding acts on the current context's program of the same name.
template <void (TS::shader_prog_t::*method)() const>
void checked(const TS::shader_prog_t& program) {
    TS::require_own_context(program.gl_group().get(), "ShaderProg");
    (program.*method)();
}

template <typename T>
void set_value(uniform_t& variable, const T& value) {
    variable.set(value);
}

template <typename T>
void set_block(uniform_t& variable, const std::vector<T>& values) {
    variable.set(values);
}

}  // namespace

void bind_shader_prog(py::module_& m) {
    using TS::shader_prog_t;
    using TS::shader_t;
    py::class_<shader_prog_t, std::shared_ptr<shader_prog_t>> shader_prog(m, "ShaderProg");
    shader_prog
        .def(py::init([](const std::shared_ptr<shader_t>& vertex_shader, const std::shared_ptr<shader_t>& fragment_shader,
                         const std::shared_ptr<shader_t>& geometry_shader) {
                 for (const auto* shader : {&vertex_shader, &fragment_shader, &geometry_shader})
                     if (*shader) TS::require_own_context((*shader)->gl_group().get(), "Shader");
                 return std::make_shared<shader_prog_t>(vertex_shader, fragment_shader, geometry_shader);
             }),
             py::arg("vertex_shader") = py::none(), py::arg("fragment_shader") = py::none(),
             py::arg("geometry_shader") = py::none())
        .def("bind", &checked<&shader_prog_t::bind>, "Bind shader program")
        .def("unbind", &checked<&shader_prog_t::unbind>, "Unbind shader program")
        .def_static("create_default", &shader_prog_t::create_default, "Create default shader program")
        .def("uniform_variable", &shader_prog_t::uniform_variable, "Get uniform variable by name", py::arg("name"));

    py::class_<uniform_t, std::shared_ptr<uniform_t>>(shader_prog, "UniformVariable")
        .def("set", &set_block<glm::vec2>)
        .def("set", &set_block<glm::vec3>)
        .def("set", &set_block<glm::vec4>)
        .def("set", &set_block<int>)
        .def("set", &set_block<float>)
        .def("set",
             [](uniform_t& variable, int value, std::size_t count) {
                 check_single_value_count(count);
                 variable.set(&value, count);
             })
        .def("set",
             [](uniform_t& variable, unsigned int value, std::size_t count) {
                 check_single_value_count(count);
                 variable.set(&value, count);
             })
        .def("set",
             [](uniform_t& variable, exact_float value, std::size_t count) {
                 check_single_value_count(count);
                 variable.set(&value.value, count);
             })
        .def("set", [](uniform_t& variable, exact_float value) { variable.set(value.value); })
        .def("set", &set_value<int>)
        .def("set", &set_value<glm::vec2>)
        .def("set", &set_value<glm::vec3>)
        .def("set", &set_value<glm::vec4>)
        .def("set", &set_value<glm::mat2>)
        .def("set", &set_value<glm::mat3>)
        .def("set", &set_value<glm::mat4>);
}

}  // namespace tspy
