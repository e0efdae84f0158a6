#pragma once
// Argument conversions for the overloads of UniformVariable.set.
//
// pybind11 tries the overloads in order, first in a pass without implicit
// conversions and then in one with them, and a failed attempt can be costly: a
// caster that does not know the value asks the value's type for a foreign-module
// attribute, and the failing lookup builds an AttributeError with a formatted
// message; numbers ask numpy arrays for __index__ or __float__, which raise. A
// Mat4 passes fifteen overloads before its own. The conversions here give the
// same answer as pybind11's own for every value, only sooner where the answer is
// known to be no. It specialises pybind11's casters of the GLM types that have
// no Python class (they refuse every value), so every source sees it, through
// bindings/bindings.h.

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <glm/mat2x2.hpp>
#include <glm/mat3x3.hpp>
#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "bindings/arrays.h"

namespace tspy {

// How an argument of `set` looks to the overloads defined before the array one.
enum class set_arg_kind {
    other,          // pybind11's casters decide
    numpy_array,    // an exact numpy.ndarray: never a Vec3 or a Mat4
    numpy_rows,     // an exact numpy.ndarray with at least one row of several
                    // numbers: no number, list or class overload takes it
    numpy_several,  // an exact numpy.ndarray of several numbers in one row: not a number
};

// The kind of `src`. The answer for the value being dispatched is kept, so the
// overloads after the first that asks read it back instead of asking numpy again.
set_arg_kind classify_set_arg(PyObject* src, bool first_overload);

// Whether `src` is exactly an instance of the Python class bound to `T`.
template <typename T>
bool is_bound_instance(PyObject* src) {
    static PyTypeObject* const type = reinterpret_cast<PyTypeObject*>(pybind11::type::of<T>().ptr());
    return Py_TYPE(src) == type;
}

// A buffer-protocol argument for the array overload, registered after all the
// others. In the first pass it takes only numpy arrays that classify as
// numpy_rows, which no earlier overload takes in either pass, so a matrix array
// does not wait for the second pass; in the second pass any exporter the earlier
// overloads refused, except byte strings.
struct set_array_arg {
    pybind11::handle source;
};

// An argument converted like T, refused early for values T can never take.
// `first` marks the overload that classifies the value for the others.
template <typename T, bool first = false>
struct quick_arg {
    T value;
    bool from_array = false;  // converted from a buffer-protocol array, not a list or a number
};

}  // namespace tspy

namespace pybind11 {
namespace detail {

// glm::vec2, vec4, mat2 and mat3 have no Python class, so no Python value
// converts to them: refused at once, under the name pybind11 gives them.
template <typename T>
struct unbound_glm_caster {
    T value;
    static constexpr auto name = const_name<T>();
    bool load(handle, bool) { return false; }
    template <typename>
    using cast_op_type = T&;
    explicit operator T&() { return value; }
};
template <>
struct type_caster<glm::vec2> : unbound_glm_caster<glm::vec2> {};
template <>
struct type_caster<glm::vec4> : unbound_glm_caster<glm::vec4> {};
template <>
struct type_caster<glm::mat2> : unbound_glm_caster<glm::mat2> {};
template <>
struct type_caster<glm::mat3> : unbound_glm_caster<glm::mat3> {};

template <typename T, bool first>
struct type_caster<tspy::quick_arg<T, first>> {
    using inner_caster = make_caster<T>;
    inner_caster inner;
    static constexpr auto name = inner_caster::name;

    bool load(handle src, bool convert) {
        const tspy::set_arg_kind kind = tspy::classify_set_arg(src.ptr(), first);
        if (refuses(kind, src)) return false;
        from_array = tspy::is_array_source(src.ptr());
        return inner.load(src, convert);
    }

    template <typename>
    using cast_op_type = tspy::quick_arg<T, first>;
    // Converted when the overload is called, as pybind11 does: a None that a
    // class caster took fails there and the next overload is tried.
    explicit operator tspy::quick_arg<T, first>() { return {cast_op<T&&>(std::move(inner)), from_array}; }

private:
    bool from_array = false;
    static bool refuses(tspy::set_arg_kind kind, handle src);
};

template <>
struct type_caster<tspy::set_array_arg> {
    PYBIND11_TYPE_CASTER(tspy::set_array_arg, const_name(PYBIND11_BUFFER_TYPE_HINT));

    bool load(handle src, bool convert) {
        if (!convert) {
            if (tspy::classify_set_arg(src.ptr(), false) != tspy::set_arg_kind::numpy_rows) return false;
        } else if (!tspy::is_array_source(src.ptr())) {
            return false;
        }
        value.source = src;
        return true;
    }
    static handle cast(const tspy::set_array_arg& arg, return_value_policy, handle) {
        return arg.source.inc_ref();
    }
};

template <typename T>
struct quick_refusal;  // which values each kind of T never takes

// A list of numbers or vectors: a numpy array's rows are its items, and a row of
// several numbers converts to neither.
template <typename E>
struct quick_refusal<std::vector<E>> {
    static bool refuses(tspy::set_arg_kind kind, handle) { return kind == tspy::set_arg_kind::numpy_rows; }
};
// A number: a numpy array of several numbers never converts to one.
template <>
struct quick_refusal<int> {
    static bool refuses(tspy::set_arg_kind kind, handle) {
        return kind == tspy::set_arg_kind::numpy_rows || kind == tspy::set_arg_kind::numpy_several;
    }
};
// A bound class without implicit conversions: a numpy array or an instance of
// the other bound value class never is one.
template <>
struct quick_refusal<glm::vec3> {
    static bool refuses(tspy::set_arg_kind kind, handle src) {
        return kind != tspy::set_arg_kind::other || tspy::is_bound_instance<glm::mat4>(src.ptr());
    }
};
template <>
struct quick_refusal<glm::mat4> {
    static bool refuses(tspy::set_arg_kind kind, handle src) {
        return kind != tspy::set_arg_kind::other || tspy::is_bound_instance<glm::vec3>(src.ptr());
    }
};

template <typename T, bool first>
bool type_caster<tspy::quick_arg<T, first>>::refuses(tspy::set_arg_kind kind, handle src) {
    return quick_refusal<T>::refuses(kind, src);
}

}  // namespace detail
}  // namespace pybind11
