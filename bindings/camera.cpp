/*
 * Registers the Python class Camera by binding camera_t's own member functions, with no logic or
 * state added here. Most properties are a pair of overloads under one name: called with a value it
 * sets, called without one it reads, as in cam.width(800) and then cam.width(). Vectors and
 * matrices cross as glm values, so they depend on the Vec3 and Mat4 classes being registered by
 * the time a call is made.
 */
#include <memory>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <pybind11/pybind11.h>

#include "bindings/bindings.h"
#include "engine/camera.h"

namespace py = pybind11;

namespace tspy {

// Each pair needs overload_cast to say which C++ function is meant: the parameter type selects the
// setter, and an empty list with py::const_ selects the const getter. Without them the member's
// address would be ambiguous and the code would not compile.
void bind_camera(py::module_& m) {
    using TS::camera_t;
    using vec3 = glm::vec3;
    // The shared_ptr holder lets a camera be shared between Python and C++ owners. The
    // constructors are told apart by how many vectors they get, always in the order position,
    // direction, up. Height and width are unsigned, so a negative number fails in conversion with
    // a TypeError and never reaches the camera. The names in py::arg are part of the Python
    // interface, since scripts may pass them as keywords.
    py::class_<camera_t, std::shared_ptr<camera_t>>(m, "Camera")
        .def(py::init<>())
        .def(py::init<const vec3&>(), py::arg("position"))
        .def(py::init<const vec3&, const vec3&>(), py::arg("position"), py::arg("dir_vec"))
        .def(py::init<const vec3&, const vec3&, const vec3&>(), py::arg("position"), py::arg("dir_vec"),
             py::arg("up_vec"))
        .def("rotate", &camera_t::rotate, "Rotate camera around axix for angle", py::arg("angle"), py::arg("axis"))
        .def("move", &camera_t::move, "Move camera by offset. LookAt vector also will moved.", py::arg("offset"))
        .def("dir", py::overload_cast<const vec3&>(&camera_t::dir), "Set direction vector", py::arg("dir_vec"))
        .def("dir", py::overload_cast<>(&camera_t::dir, py::const_), "Get direction vector")
        .def("up", py::overload_cast<const vec3&>(&camera_t::up), "Set up vector", py::arg("up_vec"))
        .def("up", py::overload_cast<>(&camera_t::up, py::const_), "Get up vector")
        .def("right", py::overload_cast<const vec3&>(&camera_t::right), "Set right vector", py::arg("right_vec"))
        .def("right", py::overload_cast<>(&camera_t::right, py::const_), "Get right vector")
        .def("look_at", py::overload_cast<const vec3&>(&camera_t::look_at), "Set look_at point",
             py::arg("look_at_point"))
        .def("look_at", py::overload_cast<>(&camera_t::look_at, py::const_), "Get look_at point")
        .def("pos", py::overload_cast<const vec3&>(&camera_t::pos), "Set position point", py::arg("position_point"))
        .def("pos", py::overload_cast<>(&camera_t::pos, py::const_), "Get position point")
        .def("height", py::overload_cast<unsigned int>(&camera_t::height), "Set height", py::arg("height"))
        .def("height", py::overload_cast<>(&camera_t::height, py::const_), "Get height")
        .def("width", py::overload_cast<unsigned int>(&camera_t::width), "Set width", py::arg("width"))
        .def("width", py::overload_cast<>(&camera_t::width, py::const_), "Get width")
        .def("projection_matrix", &camera_t::projection_matrix, "Get projection camera")
        .def("model_view_matrix", &camera_t::model_view_matrix, "Get model view matrix")
        .def("model_view_projection_matrix", &camera_t::model_view_projection_matrix,
             "Get model view projectin matrix")
        .def("normal_matrix", &camera_t::normal_matrix, "Get normal matrix")
        .def("set_perspective", &camera_t::set_perspective,
             "Use a perspective lens: vertical field of view in degrees, near and far clipping distances",
             py::arg("fov_y_degrees"), py::arg("near"), py::arg("far"))
        .def("set_orthographic", &camera_t::set_orthographic,
             "Use an orthographic lens: view height in world units, near and far clipping distances",
             py::arg("view_height"), py::arg("near"), py::arg("far"));
}

}  // namespace tspy
