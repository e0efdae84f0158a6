/*
 * Exposes the mouse-driven camera to Python as UserMouseCamera, built around an existing Camera.
 * Cursor, keyboard and wheel input is forwarded by small lambdas that call through the base class,
 * while mouse presses bind straight to the derived class's method. The host feeds events in;
 * nothing here polls for input.
 */
#include <array>
#include <memory>

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "bindings/bindings.h"
#include "engine/camera.h"
#include "engine/utils/user_mouse_camera.h"

namespace py = pybind11;

namespace tspy {

void bind_user_mouse_camera(py::module_& m) {
    using TS::Utils::user_camera_t;
    using TS::Utils::user_mouse_camera_t;
    // Called through the base class, as a host holding any input-driven camera would.
    py::class_<user_mouse_camera_t>(m, "UserMouseCamera")
        .def(py::init([](const std::shared_ptr<TS::camera_t>& camera) {
            // pybind11 converts None to an empty shared_ptr, so without this test the constructor
            // would be handed a null camera.
            if (!camera) throw py::type_error("UserMouseCamera() needs a Camera, not None");
            return std::make_unique<user_mouse_camera_t>(camera);
        }))
        .def(
            "process_cursore_movement",
            [](user_mouse_camera_t& self, int x_pos, int y_pos) {
                static_cast<user_camera_t&>(self).process_cursore_movement(x_pos, y_pos);
            },
            "Process cursore movement. Need to be placed in function, that track cursore movement. Function get "
            "current cursore position",
            py::arg("x_pos"), py::arg("y_pos"))
        .def(
            "process_keyboard",
            [](user_mouse_camera_t& self, const std::array<bool, 256>& key_buffer) {
                // The array caster takes a sequence of exactly 256 items and raises TypeError for
                // another length; the list is converted afresh on every call.
                static_cast<user_camera_t&>(self).process_keyboard(key_buffer);
            },
            "Process presseg keys", py::arg("key_buffer"))
        .def(
            "process_wheel",
            [](user_mouse_camera_t& self, int scrolls_count) {
                static_cast<user_camera_t&>(self).process_wheel(scrolls_count);
            },
            "Process mouse wheel scrolls", py::arg("scrolls_count"))
        .def("process_mouse_press", &user_mouse_camera_t::process_mouse_press, "Detect mouse press",
             py::arg("x_pos"), py::arg("y_pos"), py::arg("is_left_button"), py::arg("is_pressed"));
}

}  // namespace tspy
