#include "bindings/cycles.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "bindings/bindings.h"
#include "bindings/pybind_internals.h"
#include "engine/frame.h"
#include "engine/object.h"
#include "engine/scene.h"
#include "engine/shader_prog.h"
#include "engine/tessor.h"

namespace py = pybind11;

namespace tspy {

namespace {

// How the collector is told about a callable that C++ holds, and why it is sound.
//
// Every holder edge of the drawing graph (engine -> frame, frame -> scene,
// scene -> object) is made by a call from Python, and each such call also makes
// the holder's wrapper keep a reference to the held node's wrapper: a mirror
// edge, which the holder's tp_traverse reports. So the wrappers form the same
// graph as the engine's nodes, in a form the collector can see.
//
// A node is *accounted* when every engine-side holder of it is either its own
// wrapper or a holder whose wrapper mirrors the edge: its use count is one plus
// the number of mirror edges into its wrapper. The Engine is accounted always
// (its wrapper owns it alone). A node is *closed* when it is accounted and so is
// every node holding it, up to the roots.
//
// An Object's wrapper reports the object's Python callback only while the object
// is closed. Then every chain of holders of the object ends in wrappers, and each
// of those wrappers reaches the object's wrapper through mirror edges. If the
// collector finds the object's wrapper unreachable, everything reaching it is
// unreachable too, so no live code can reach the object, and the callable it
// reports is truly owned by garbage. Anything else that keeps a node (a holder
// made elsewhere in C++, a copy held for a while) makes it, and everything it
// holds, not closed: those callables are not reported, so nothing alive can lose
// its callback; at worst a cycle waits until that holder lets go.
//
// tp_clear drops only the callback of a closed object. It leaves the mirror
// edges, which go when a wrapper is deallocated, together with the engine-side
// holder they stand for (the wrapper's node dies with it when it is closed), so
// the accounts stay balanced while the collector clears the garbage one object
// at a time. Every cycle among wrappers passes through a callback (mirror edges
// only point down the graph), so dropping the callbacks breaks them all.

struct mirror_t {
    // Wrappers of the nodes this wrapper's node holds, one owned reference per edge.
    std::vector<PyObject*> held;
    // Wrappers whose nodes hold this one, once per edge (borrowed: they own us).
    std::vector<PyObject*> holders;
    // Engine-side holders of this wrapper's node, its wrapper included.
    long (*node_holders)(PyObject*) = nullptr;
};

// Keyed by wrapper. Only touched with the interpreter lock held.
std::unordered_map<PyObject*, mirror_t>& mirrors() {
    static auto* table = new std::unordered_map<PyObject*, mirror_t>();
    return *table;
}

template <typename Holder>
long node_holders(PyObject* self) {
    const Holder* holder = internals::constructed_holder<Holder>(self);
    return holder != nullptr ? holder->use_count() : 0;
}

// The Engine's wrapper is always its only holder.
template <>
long node_holders<std::unique_ptr<TS::tessor_t>>(PyObject* self) {
    return internals::constructed_holder<std::unique_ptr<TS::tessor_t>>(self) != nullptr ? 1 : 0;
}

const mirror_t* find_mirror(PyObject* wrapper) {
    const auto found = mirrors().find(wrapper);
    return found != mirrors().end() ? &found->second : nullptr;
}

bool closed(PyObject* wrapper, long (*holders_of)(PyObject*)) {
    const mirror_t* mirror = find_mirror(wrapper);
    const long mirrored = mirror != nullptr ? static_cast<long>(mirror->holders.size()) : 0;
    if (holders_of(wrapper) != 1 + mirrored) return false;
    if (mirror == nullptr) return true;
    for (PyObject* holder : mirror->holders) {
        const mirror_t* holder_mirror = find_mirror(holder);
        if (holder_mirror == nullptr || !closed(holder, holder_mirror->node_holders)) return false;
    }
    return true;
}

PyObject* python_callable(const TS::object_t& object) {
    const auto* callback = object.uniforms_callback_ref().target<python_uniforms_callback>();
    return callback != nullptr ? callback->callable.ptr() : nullptr;
}

using object_holder = std::shared_ptr<TS::object_t>;

// The callable the wrapper of an object reports, or null.
template <typename Holder>
PyObject* reported_callable(PyObject*) {
    return nullptr;
}

template <>
PyObject* reported_callable<object_holder>(PyObject* self) {
    const object_holder* holder = internals::constructed_holder<object_holder>(self);
    if (holder == nullptr || !*holder || !closed(self, node_holders<object_holder>)) return nullptr;
    return python_callable(**holder);
}

template <typename Holder>
int traverse(PyObject* self, visitproc visit, void* arg) {
    Py_VISIT(Py_TYPE(self));
    if (const mirror_t* mirror = find_mirror(self))
        for (PyObject* held : mirror->held) Py_VISIT(held);
    if (PyObject* callable = reported_callable<Holder>(self)) Py_VISIT(callable);
    return 0;
}

template <typename Holder>
int clear(PyObject* self) {
    if (reported_callable<Holder>(self) == nullptr) return 0;
    // Moved out before it is released: releasing a callable runs arbitrary
    // Python code, which must find the object without it already.
    TS::object_t& object = **internals::constructed_holder<object_holder>(self);
    TS::uniforms_callback_t released = object.get_uniforms_callback();
    object.set_uniforms_callback(nullptr);
    return 0;
}

// Drops the mirror edges out of `wrapper`: its node is going, and with it the
// engine-side holders they stand for.
void forget_mirror(PyObject* wrapper) {
    const auto found = mirrors().find(wrapper);
    if (found == mirrors().end()) return;
    std::vector<PyObject*> held = std::move(found->second.held);
    found->second.held.clear();
    // Holders own references to this wrapper, so none is left by now.
    if (found->second.holders.empty()) mirrors().erase(found);
    for (PyObject* child : held) {
        const auto child_mirror = mirrors().find(child);
        if (child_mirror == mirrors().end()) continue;
        auto& holders = child_mirror->second.holders;
        const auto edge = std::find(holders.begin(), holders.end(), wrapper);
        if (edge != holders.end()) holders.erase(edge);
        if (holders.empty() && child_mirror->second.held.empty()) mirrors().erase(child_mirror);
    }
    // Released after the table is consistent: a release may deallocate more wrappers.
    for (PyObject* child : held) Py_DECREF(child);
}

void dealloc(PyObject* self) {
    PyObject_GC_UnTrack(self);
    forget_mirror(self);
    internals::default_dealloc(self);
}

template <typename Holder>
py::custom_type_setup collectable() {
    return py::custom_type_setup([](PyHeapTypeObject* heap_type) {
        PyTypeObject& type = heap_type->ht_type;
        type.tp_flags |= Py_TPFLAGS_HAVE_GC;
        type.tp_traverse = traverse<Holder>;
        type.tp_clear = clear<Holder>;
        type.tp_dealloc = dealloc;
    });
}

template <typename HolderNode, typename HolderHolder, typename HeldNode, typename HeldHolder>
void mirror(const HolderNode& holder, const HeldNode& held) {
    PyObject* holder_wrapper = internals::existing_wrapper(&holder);
    PyObject* held_wrapper = internals::existing_wrapper(&held);
    // Both were just passed in from Python, so both have wrappers; without one
    // the edge stays unmirrored and its nodes are simply never reported.
    if (holder_wrapper == nullptr || held_wrapper == nullptr) return;
    mirror_t& from = mirrors()[holder_wrapper];
    from.node_holders = node_holders<HolderHolder>;
    mirror_t& to = mirrors()[held_wrapper];
    to.node_holders = node_holders<HeldHolder>;
    to.holders.push_back(holder_wrapper);
    mirrors()[holder_wrapper].held.push_back(held_wrapper);
    Py_INCREF(held_wrapper);
}

// Takes up to `count` mirror edges from the wrapper of `holder_node` to that of
// `held_node` out of the table.
template <typename HolderNode, typename HeldNode>
void unmirror(const HolderNode& holder_node, const HeldNode& held_node, std::size_t count) {
    PyObject* holder = internals::existing_wrapper(&holder_node);
    PyObject* held = internals::existing_wrapper(&held_node);
    if (holder == nullptr || held == nullptr) return;
    const auto from = mirrors().find(holder);
    const auto to = mirrors().find(held);
    if (from == mirrors().end() || to == mirrors().end()) return;
    auto& held_list = from->second.held;
    auto& holders = to->second.holders;
    std::size_t dropped = 0;
    for (; dropped < count; ++dropped) {
        const auto down = std::find(held_list.begin(), held_list.end(), held);
        const auto up = std::find(holders.begin(), holders.end(), holder);
        if (down == held_list.end() || up == holders.end()) break;
        held_list.erase(down);
        holders.erase(up);
    }
    const bool from_empty = held_list.empty() && from->second.holders.empty();
    const bool to_empty = holders.empty() && to->second.held.empty();
    if (from_empty) mirrors().erase(from);
    if (to_empty) mirrors().erase(held);
    // Released after the table is consistent: a release may deallocate more wrappers.
    for (std::size_t i = 0; i < dropped; ++i) Py_DECREF(held);
}

}  // namespace

py::custom_type_setup collectable_object() { return collectable<std::shared_ptr<TS::object_t>>(); }
py::custom_type_setup collectable_scene() { return collectable<std::shared_ptr<TS::scene_t>>(); }
py::custom_type_setup collectable_frame() { return collectable<std::shared_ptr<TS::frame_t>>(); }
py::custom_type_setup collectable_engine() { return collectable<std::unique_ptr<TS::tessor_t>>(); }

void mirror_holder_edge(const TS::scene_t& scene, const TS::object_t& object) {
    mirror<TS::scene_t, std::shared_ptr<TS::scene_t>, TS::object_t, object_holder>(scene, object);
}

void mirror_holder_edge(const TS::frame_t& frame, const TS::scene_t& scene) {
    mirror<TS::frame_t, std::shared_ptr<TS::frame_t>, TS::scene_t, std::shared_ptr<TS::scene_t>>(frame, scene);
}

void mirror_holder_edge(const TS::tessor_t& engine, const TS::frame_t& frame) {
    mirror<TS::tessor_t, std::unique_ptr<TS::tessor_t>, TS::frame_t, std::shared_ptr<TS::frame_t>>(engine, frame);
}


void drop_holder_edges(const TS::scene_t& scene, const TS::object_t& object, std::size_t count) {
    unmirror(scene, object, count);
}

void drop_holder_edges(const TS::frame_t& frame, const TS::scene_t& scene, std::size_t count) {
    unmirror(frame, scene, count);
}

void drop_holder_edges(const TS::tessor_t& engine, const TS::frame_t& frame, std::size_t count) {
    unmirror(engine, frame, count);
}

}  // namespace tspy
