#include "bindings/cycles.h"

#include <memory>
#include <vector>

#include "bindings/conversions.h"
#include "engine/frame.h"
#include "engine/object.h"
#include "engine/scene.h"
#include "engine/shader_prog.h"
#include "engine/tessor.h"

namespace py = pybind11;

namespace tspy {

namespace {

// The walk follows only engine objects that have exactly one holder. Each
// callable is then reported by one wrapper at most (two wrappers never reach the
// same object), and only by the wrapper whose death would free it: an object that
// a live scene, or a Python variable, also holds is never reported, so the
// collector cannot mistake it for garbage. Returns false when `on_object` asks to
// stop.
const std::vector<std::shared_ptr<TS::object_t>>& children(const TS::scene_t& scene) { return scene.get_objects(); }
const std::vector<std::shared_ptr<TS::scene_t>>& children(const TS::frame_t& frame) { return frame.get_scenes(); }
const std::vector<std::shared_ptr<TS::frame_t>>& children(const TS::tessor_t& engine) { return engine.get_frames(); }

template <typename OnObject>
bool for_each_sole_object(TS::object_t& object, OnObject& on_object) {
    return on_object(object);
}

template <typename Parent, typename OnObject>
bool for_each_sole_object(const Parent& parent, OnObject& on_object);

template <typename T, typename OnObject>
bool for_each_sole_object(const std::shared_ptr<T>& holder, OnObject& on_object) {
    return holder.use_count() != 1 || for_each_sole_object(*holder, on_object);
}

// The Engine's wrapper is always its only holder.
template <typename OnObject>
bool for_each_sole_object(const std::unique_ptr<TS::tessor_t>& engine, OnObject& on_object) {
    return for_each_sole_object(*engine, on_object);
}

template <typename Parent, typename OnObject>
bool for_each_sole_object(const Parent& parent, OnObject& on_object) {
    for (const auto& child : children(parent))
        if (!for_each_sole_object(child, on_object)) return false;
    return true;
}

PyObject* python_callable(const TS::object_t& object) {
    const auto* callback = object.uniforms_callback_ref().target<python_uniforms_callback>();
    return callback != nullptr ? callback->callable.ptr() : nullptr;
}

template <typename Holder>
const Holder* constructed_holder(PyObject* self) {
    auto value_and_holder = reinterpret_cast<py::detail::instance*>(self)->get_value_and_holder();
    if (!value_and_holder.holder_constructed()) return nullptr;
    return &value_and_holder.template holder<Holder>();
}

template <typename Holder>
int traverse(PyObject* self, visitproc visit, void* arg) {
    Py_VISIT(Py_TYPE(self));
    const Holder* holder = constructed_holder<Holder>(self);
    if (holder == nullptr) return 0;
    int result = 0;
    auto report = [&](const TS::object_t& object) {
        if (PyObject* callable = python_callable(object)) result = visit(callable, arg);
        return result == 0;
    };
    for_each_sole_object(*holder, report);
    return result;
}

template <typename Holder>
int clear(PyObject* self) {
    const Holder* holder = constructed_holder<Holder>(self);
    if (holder == nullptr) return 0;
    // Collect first and release after the walk: releasing a callable runs
    // arbitrary Python code, which must not find the walk half done.
    std::vector<TS::uniforms_callback_t> released;
    auto take = [&](TS::object_t& object) {
        if (python_callable(object) != nullptr) {
            released.push_back(object.get_uniforms_callback());
            object.set_uniforms_callback(nullptr);
        }
        return true;
    };
    for_each_sole_object(*holder, take);
    return 0;
}

template <typename Holder>
py::custom_type_setup collectable() {
    return py::custom_type_setup([](PyHeapTypeObject* heap_type) {
        PyTypeObject& type = heap_type->ht_type;
        type.tp_flags |= Py_TPFLAGS_HAVE_GC;
        type.tp_traverse = traverse<Holder>;
        type.tp_clear = clear<Holder>;
    });
}

}  // namespace

py::custom_type_setup collectable_object() { return collectable<std::shared_ptr<TS::object_t>>(); }
py::custom_type_setup collectable_scene() { return collectable<std::shared_ptr<TS::scene_t>>(); }
py::custom_type_setup collectable_frame() { return collectable<std::shared_ptr<TS::frame_t>>(); }
py::custom_type_setup collectable_engine() { return collectable<std::unique_ptr<TS::tessor_t>>(); }

}  // namespace tspy
