#include "bindings/uniform_values.h"

#include <memory>

#include "engine/shader_prog.h"

namespace py = pybind11;

namespace tspy {

namespace {

// The GLSL name of a uniform's GL type, for messages.
std::string glsl_type(const TS::shader_prog_t::uniform_variable_t& variable) {
    if (variable.location() < 0) return "uniform block";
    std::string name;
    switch (variable.type()) {
        case 0x1406: name = "float"; break;
        case 0x8B50: name = "vec2"; break;
        case 0x8B51: name = "vec3"; break;
        case 0x8B52: name = "vec4"; break;
        case 0x1404: name = "int"; break;
        case 0x1405: name = "uint"; break;
        case 0x8B5A: name = "mat2"; break;
        case 0x8B5B: name = "mat3"; break;
        case 0x8B5C: name = "mat4"; break;
        case 0x8B5E: name = "sampler2D"; break;
        case 0x8B60: name = "samplerCube"; break;
        default: name = "GL type " + std::to_string(variable.type()); break;
    }
    if (variable.size() > 1) name += "[" + std::to_string(variable.size()) + "]";
    return name;
}

}  // namespace

TS::uniform_value_t record_uniform_value(const TS::shader_prog_t& program, const std::string& name,
                                         py::handle value) {
    const auto variable = program.uniform_variable(name);
    if (!variable) throw py::value_error("set_uniform(): the object's program has no uniform [" + name + "]");
    // The value goes through set() itself, with its dispatch and every check.
    const py::object set = py::cast(variable).attr("set");
    try {
        return TS::uniform_value_t::record(variable, [&] { set(value); });
    } catch (py::error_already_set& error) {
        if (!error.matches(PyExc_TypeError) && !error.matches(PyExc_RuntimeError)) throw;
    }
    throw py::type_error("set_uniform(): uniform [" + name + "] is a " + glsl_type(*variable) +
                         " and takes no value of type " + py::str(py::type::handle_of(value).attr("__name__")).cast<std::string>());
}

}  // namespace tspy
