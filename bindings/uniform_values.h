#pragma once
// Object.set_uniform: a value of the object's own for a uniform of its program,
// taken exactly as UniformVariable.set takes it and refused as it refuses it.

#include <string>

#include <pybind11/pybind11.h>

#include "engine/fwd.h"
#include "engine/uniform_value.h"

namespace tspy {

// Records what UniformVariable.set(value) would upload into `name` of
// `program`. Raises ValueError for a name the program lacks and TypeError for a
// value of the wrong type for the uniform; set()'s own ValueErrors pass through.
TS::uniform_value_t record_uniform_value(const TS::shader_prog_t& program, const std::string& name,
                                         pybind11::handle value);

}  // namespace tspy
