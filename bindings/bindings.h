#pragma once
// What every binding source includes: the registration functions, and every
// type caster the bindings add to pybind11's. A caster must be seen by every
// source that converts its type, or two sources would convert it differently
// (and break the one-definition rule), so they all come in here.

#include <pybind11/pybind11.h>

#include "bindings/arrays.h"
#include "bindings/conversions.h"
#include "bindings/uniform_args.h"

namespace tspy {

// One function per class group, called by the module entry in registration order.
void bind_vec3(pybind11::module_& m);
void bind_mat4(pybind11::module_& m);
void bind_engine(pybind11::module_& m);
void bind_frame(pybind11::module_& m);
void bind_scene(pybind11::module_& m);
void bind_camera(pybind11::module_& m);
void bind_object(pybind11::module_& m);
void bind_shader(pybind11::module_& m);
void bind_shader_prog(pybind11::module_& m);
void bind_buffer(pybind11::module_& m);
void bind_builtin_objects(pybind11::module_& m);
void bind_user_mouse_camera(pybind11::module_& m);

}  // namespace tspy
