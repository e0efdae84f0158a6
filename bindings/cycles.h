#pragma once
// Python's collector sees only references between Python objects. A Python
// uniforms callback is held by C++ (object -> std::function -> callable), so a
// callback that refers back to its object, scene, frame or engine — the natural
// way to write one — closes a cycle the collector cannot see. The wrappers set up
// here report those callables to the collector, and drop them when it clears a
// cycle, so such cycles are freed together with their GL objects. The rule that
// keeps this sound is explained in cycles.cpp.

#include <cstddef>

#include <pybind11/pybind11.h>

#include "engine/fwd.h"

namespace tspy {

pybind11::custom_type_setup collectable_object();
pybind11::custom_type_setup collectable_scene();
pybind11::custom_type_setup collectable_frame();
pybind11::custom_type_setup collectable_engine();

// Called by each binding that adds a holder edge to the drawing graph, after the
// engine has added it: the holder's wrapper then keeps the held node's wrapper,
// in a reference the collector sees.
void mirror_holder_edge(const TS::scene_t& scene, const TS::object_t& object);
void mirror_holder_edge(const TS::frame_t& frame, const TS::scene_t& scene);
void mirror_holder_edge(const TS::tessor_t& engine, const TS::frame_t& frame);

// Called by each binding that takes holder edges out of the drawing graph, after
// the engine has: drops `count` mirror edges from the holder's wrapper to the
// held node's (as many as there are, up to `count`).
void drop_holder_edges(const TS::scene_t& scene, const TS::object_t& object, std::size_t count);
void drop_holder_edges(const TS::frame_t& frame, const TS::scene_t& scene, std::size_t count);
void drop_holder_edges(const TS::tessor_t& engine, const TS::frame_t& frame, std::size_t count);

}  // namespace tspy
