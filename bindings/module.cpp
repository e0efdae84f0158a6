#include <pybind11/pybind11.h>

#include "bindings/bindings.h"

PYBIND11_MODULE(tspy, m) {
    m.doc() = "The python bindings for Tessor";
    // The module lists its classes in this order, and a signature names a class
    // registered after it by its engine type (Engine.add_frame's TS::frame_t).
    tspy::bind_vec3(m);
    tspy::bind_mat4(m);
    tspy::bind_engine(m);
    tspy::bind_frame(m);
    tspy::bind_scene(m);
    tspy::bind_camera(m);
    tspy::bind_object(m);
    tspy::bind_shader(m);
    tspy::bind_shader_prog(m);
    tspy::bind_buffer(m);
    tspy::bind_builtin_objects(m);
    tspy::bind_user_mouse_camera(m);
}
