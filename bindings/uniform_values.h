#pragma once
// Object.set_uniform: a value of the object's own for a uniform of its program,
// taken exactly as UniformVariable.set takes it and refused as it refuses it.

#include <memory>
#include <optional>
#include <string>

#include <pybind11/pybind11.h>

#include "engine/fwd.h"
#include "engine/uniform_value.h"
#include "engine/uniform_variable.h"

namespace tspy {

// What the overloads of UniformVariable.set hand a value to when it is to be
// kept rather than uploaded: the variable converts it as for an upload, and the
// recorder keeps the answer.
struct uniform_recorder {
    std::shared_ptr<TS::shader_prog_t::uniform_variable_t> variable;
    std::optional<TS::uniform_value_t> value;

    template <typename... Args>
    void set(const Args&... args) {
        value.emplace(variable, variable->convert(args...));
    }
};

// The value UniformVariable.set(value) would upload into `variable`: the same
// overloads, in the same order, with the same errors, over a recorder
// (bindings/shader_prog.cpp).
TS::uniform_value_t record_set_value(const std::shared_ptr<TS::shader_prog_t::uniform_variable_t>& variable,
                                     pybind11::handle value);

// Records what UniformVariable.set(value) would upload into `name` of
// `program`. Raises ValueError for a name the program lacks and TypeError for a
// value of the wrong type for the uniform; set()'s own ValueErrors pass through.
TS::uniform_value_t record_uniform_value(const TS::shader_prog_t& program, const std::string& name,
                                         pybind11::handle value);

}  // namespace tspy
