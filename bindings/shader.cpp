/*
 * Exposes the engine's shader_t to Python as `Shader`, built from a string and a nested ShaderType
 * value that picks the vertex, fragment or geometry stage, with id() to read its id.
 */
#include <memory>
#include <string>

#include <pybind11/pybind11.h>

#include "bindings/bindings.h"
#include "engine/shader.h"

namespace py = pybind11;

namespace tspy {

void bind_shader(py::module_& m) {
    using TS::shader_t;
    py::class_<shader_t, std::shared_ptr<shader_t>> shader(m, "Shader");
    shader.def(py::init<const std::string&, shader_t::shader_type_t>()).def("id", &shader_t::id, "Get shader id");
    py::enum_<shader_t::shader_type_t>(shader, "ShaderType")
        .value("VERTEX", shader_t::VERTEX)
        .value("FRAGMENT", shader_t::FRAGMENT)
        .value("GEOMETRY", shader_t::GEOMETRY);
}

}  // namespace tspy
