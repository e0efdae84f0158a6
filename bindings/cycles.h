#pragma once
// Python's collector sees only references between Python objects. A Python
// uniforms callback is held by C++ (object -> std::function -> callable), so a
// callback that refers back to its object, scene, frame or engine — the natural
// way to write one — closes a cycle the collector cannot see. The wrappers set up
// here report those callables to the collector, and drop them when it clears a
// cycle, so such cycles are freed together with their GL objects.

#include <pybind11/pybind11.h>

namespace tspy {

pybind11::custom_type_setup collectable_object();
pybind11::custom_type_setup collectable_scene();
pybind11::custom_type_setup collectable_frame();
pybind11::custom_type_setup collectable_engine();

}  // namespace tspy
