#pragma once
// Conversions between Python values and engine types beyond pybind11's own.
// Included through bindings/bindings.h, with the other casters.

#include <memory>
#include <utility>

#include <pybind11/pybind11.h>

#include "engine/fwd.h"
#include "engine/shader_prog.h"

namespace tspy {

// A Python callable stored as a uniforms callback. It takes the interpreter lock
// whenever it calls, copies or drops the callable, since the engine may do any of
// these from C++ code.
struct python_uniforms_callback {
    pybind11::object callable;

    explicit python_uniforms_callback(pybind11::object f) : callable(std::move(f)) {}
    python_uniforms_callback(const python_uniforms_callback& other) {
        pybind11::gil_scoped_acquire gil;
        callable = other.callable;
    }
    python_uniforms_callback(python_uniforms_callback&& other) noexcept = default;
    python_uniforms_callback& operator=(const python_uniforms_callback&) = delete;
    python_uniforms_callback& operator=(python_uniforms_callback&&) = delete;
    ~python_uniforms_callback() {
        if (!callable) return;
        // After the interpreter has shut down there is nobody left to own it.
        if (!Py_IsInitialized()) {
            callable.release();
            return;
        }
        pybind11::gil_scoped_acquire gil;
        callable = pybind11::object();
    }

    void operator()(const std::shared_ptr<TS::shader_prog_t>& shader_prog) const {
        pybind11::gil_scoped_acquire gil;
        callable(shader_prog);
    }
};

// A float argument that, like the other numbers, takes a Python int only in the
// converting pass, so overloads for int and float resolve by the argument's type.
struct exact_float {
    float value;
};

// What Object.set_uniform hands the overloads of UniformVariable.set as their
// first argument when a value is to be kept rather than uploaded
// (bindings/uniform_values.h): a capsule of this name over the recorder, which
// no other value converts from.
struct uniform_recorder;
constexpr const char* recorder_capsule = "tspy uniform recorder";
struct recorder_arg {
    uniform_recorder* recorder;
};

}  // namespace tspy

namespace pybind11 {
namespace detail {

template <>
struct type_caster<TS::uniforms_callback_t> {
    PYBIND11_TYPE_CASTER(TS::uniforms_callback_t, const_name("Callable[[ShaderProg], None] | None"));

    bool load(handle src, bool) {
        if (src.is_none()) {
            value = nullptr;
            return true;
        }
        if (PyCallable_Check(src.ptr()) == 0) return false;
        value = tspy::python_uniforms_callback(reinterpret_borrow<object>(src));
        return true;
    }

    static handle cast(const TS::uniforms_callback_t& callback, return_value_policy, handle) {
        if (!callback) return none().release();
        // A new callable over a copy each time, never the object that was stored.
        return cpp_function([callback](const std::shared_ptr<TS::shader_prog_t>& shader_prog) {
                   if (!shader_prog) throw type_error("the uniforms callback needs a ShaderProg, not None");
                   callback(shader_prog);
               })
            .release();
    }
};

template <>
struct type_caster<tspy::exact_float> {
    PYBIND11_TYPE_CASTER(tspy::exact_float, const_name("float"));

    bool load(handle src, bool convert) {
        if (!convert && !PyFloat_Check(src.ptr())) return false;
        make_caster<float> inner;
        if (!inner.load(src, convert)) return false;
        value.value = cast_op<float>(inner);
        return true;
    }

    static handle cast(tspy::exact_float v, return_value_policy, handle) { return PyFloat_FromDouble(v.value); }
};

template <>
struct type_caster<tspy::recorder_arg> {
    PYBIND11_TYPE_CASTER(tspy::recorder_arg, const_name("UniformRecorder"));

    bool load(handle src, bool) {
        if (!PyCapsule_IsValid(src.ptr(), tspy::recorder_capsule)) return false;
        value.recorder = static_cast<tspy::uniform_recorder*>(PyCapsule_GetPointer(src.ptr(), tspy::recorder_capsule));
        return true;
    }
    static handle cast(const tspy::recorder_arg&, return_value_policy, handle) { return none().release(); }
};

}  // namespace detail
}  // namespace pybind11
