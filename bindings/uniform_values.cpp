/*
 * Records a value for one uniform of a program by running it through the dispatch of
 * UniformVariable.set. A refusal caused by the value's type is reworded to name the uniform and
 * its GLSL type.
 */
#include "bindings/uniform_values.h"

#include <memory>

#include "bindings/bindings.h"
#include "engine/shader_prog.h"

namespace py = pybind11;

namespace tspy {

namespace {

// The GLSL name of a uniform's GL type, for messages.
std::string glsl_type(const TS::shader_prog_t::uniform_variable_t& variable) {
    // Tested first, so a block never reaches the converter lookup.
    if (variable.location() < 0) return "uniform block";
    const char* known = variable.converter().glsl_name;
    std::string name = known != nullptr ? known : "GL type " + std::to_string(variable.type());
    // A glsl_name of "vec3" with size 4 reads "vec3[4]".
    if (variable.size() > 1) name += "[" + std::to_string(variable.size()) + "]";
    return name;
}

}  // namespace

TS::uniform_value_t record_uniform_value(const TS::shader_prog_t& program, const std::string& name,
                                         py::handle value) {
    const auto variable = program.uniform_variable(name);
    if (!variable) throw py::value_error("set_uniform(): the object's program has no uniform [" + name + "]");
    // The value goes through set()'s own dispatch and every check.
    try {
        return record_set_value(variable, value);
    } catch (py::error_already_set& error) {
        // pybind11 raises TypeError when no overload matches and RuntimeError when a cast fails;
        // other errors, such as ValueError, pass through unchanged.
        if (!error.matches(PyExc_TypeError) && !error.matches(PyExc_RuntimeError)) throw;
    }
    throw py::type_error("set_uniform(): uniform [" + name + "] is a " + glsl_type(*variable) +
                         " and takes no value of type " + py::str(py::type::handle_of(value).attr("__name__")).cast<std::string>());
}

}  // namespace tspy
