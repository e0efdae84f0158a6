#pragma once
// Every use of pybind11's private API (its `detail` namespace: instance
// layout, type registry, default deallocation) goes through the named helpers
// here, so that a new pybind11 release is checked in one place. Type casters
// are not in this count: specialising detail::type_caster is pybind11's
// documented way to add one (bindings/conversions.h and the headers it lists).

#include <typeinfo>

#include <pybind11/pybind11.h>

// Written for and tested with the pybind11 releases pyproject.toml admits
// (3.0.2 up to, not including, 3.2): a release outside them must be read
// against each helper before this check moves.
static_assert(PYBIND11_VERSION_MAJOR == 3 && PYBIND11_VERSION_MINOR <= 1 &&
                  (PYBIND11_VERSION_MINOR > 0 || PYBIND11_VERSION_PATCH >= 2),
              "bindings/pybind_internals.h was written for pybind11 3.0.2 to 3.1: check its helpers against this "
              "release, then widen the check and pyproject.toml's build requirement together");

namespace tspy {
namespace internals {

// The Python class bound to `T` in this process, by any module on the same
// pybind11 internals; null when none is.
inline PyTypeObject* registered_type(const std::type_info& type) {
    const pybind11::detail::type_info* info = pybind11::detail::get_type_info(type);
    return info != nullptr ? info->type : nullptr;
}

// The live wrapper of the C++ object at `node`, registered as `T`; null when
// it has none. Borrowed.
template <typename T>
PyObject* existing_wrapper(const T* node) {
    return pybind11::detail::get_object_handle(node, pybind11::detail::get_type_info(typeid(T))).ptr();
}

// The holder of `self`, an instance of a class bound with holder `Holder`;
// null while it is not constructed (before __init__, or after a failed one).
template <typename Holder>
const Holder* constructed_holder(PyObject* self) {
    auto value_and_holder = reinterpret_cast<pybind11::detail::instance*>(self)->get_value_and_holder();
    if (!value_and_holder.holder_constructed()) return nullptr;
    return &value_and_holder.template holder<Holder>();
}

// What pybind11's own classes do at deallocation, for a class whose
// tp_dealloc does something first.
inline void default_dealloc(PyObject* self) { pybind11::detail::pybind11_object_dealloc(self); }

}  // namespace internals
}  // namespace tspy
