/*
 * Registers BuiltinObjects, a set of static factories that return engine objects. Triangle, quad
 * and point_cloud each have two forms: a list of Vec3 goes straight to the engine function, while
 * an array is read by vec3_array, built into a buffer_t of one colour and passed to the engine
 * overload that takes a buffer. The list form comes first in each pair and rejects numeric arrays,
 * which then fall to the second. A shader_prog left out is None in Python and reaches the engine
 * as a null pointer.
 */
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include <glm/vec3.hpp>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "bindings/bindings.h"
#include "engine/buffer.h"
#include "engine/builtin_objects.h"
#include "engine/object.h"
#include "engine/shader_prog.h"

namespace py = pybind11;

namespace tspy {

// The aliases spell the parameter types that overload_cast must match exactly, so a changed engine
// signature stops the build instead of binding a different overload.
void bind_builtin_objects(py::module_& m) {
    using TS::builtin_objects_t;
    using vec3 = glm::vec3;
    using vec3_list = std::vector<glm::vec3>;
    using program = std::shared_ptr<TS::shader_prog_t>;
    // No constructor is registered, so Python can call the factories on the class but cannot
    // create an instance.
    py::class_<builtin_objects_t>(m, "BuiltinObjects")
        .def_static("point", &builtin_objects_t::point, py::arg("position"), py::arg("color"),
                    py::arg("shader_prog") = py::none())
        .def_static("triangle",
                    py::overload_cast<const vec3_list&, const vec3&, const program&>(&builtin_objects_t::triangle),
                    py::arg("vertices"), py::arg("color"), py::arg("shader_prog") = py::none())
        .def_static(
            "triangle",
            [](const array_arg& vertices, const vec3& color, const program& shader_prog) {
                // Must stay alive until the buffer below has been constructed, since data may
                // point into the caller's array or into this object's own copy.
                const vec3_array v(vertices, "BuiltinObjects.triangle(): vertices");
                // The colour goes into the buffer here, so the engine overload for buffers needs
                // only the buffer and the program.
                return builtin_objects_t::triangle(std::make_shared<TS::buffer_t>(v.data, v.count, v.stride, color),
                                                   shader_prog);
            },
            py::arg("vertices"), py::arg("color"), py::arg("shader_prog") = py::none())
        .def_static("sphere", &builtin_objects_t::sphere, py::arg("center"), py::arg("radius"), py::arg("color"),
                    py::arg("detalisation"), py::arg("shader_prog") = py::none())
        .def_static("quad", py::overload_cast<const vec3_list&, const vec3&, const program&>(&builtin_objects_t::quad),
                    py::arg("vertices"), py::arg("color"), py::arg("shader_prog") = py::none())
        .def_static(
            "quad",
            [](const array_arg& vertices, const vec3& color, const program& shader_prog) {
                // The text given here starts the error messages, so a wrong shape is reported
                // under the name the Python caller used.
                const vec3_array v(vertices, "BuiltinObjects.quad(): vertices");
                return builtin_objects_t::quad(std::make_shared<TS::buffer_t>(v.data, v.count, v.stride, color),
                                               shader_prog);
            },
            py::arg("vertices"), py::arg("color"), py::arg("shader_prog") = py::none())
        .def_static("box", &builtin_objects_t::box, py::arg("center"), py::arg("up"), py::arg("right"),
                    py::arg("forward"), py::arg("color"), py::arg("shader_prog") = py::none())
        .def_static("point_cloud",
                    py::overload_cast<const vec3_list&, const vec3&, const program&>(&builtin_objects_t::point_cloud),
                    py::arg("positions"), py::arg("color"), py::arg("shader_prog") = py::none())
        .def_static(
            "point_cloud",
            [](const array_arg& positions, const vec3& color, const program& shader_prog) {
                const vec3_array p(positions, "BuiltinObjects.point_cloud(): positions");
                // A float32 array of 1000 tightly packed rows arrives as count 1000 and stride 3,
                // without a Vec3 being made for each row.
                return builtin_objects_t::point_cloud(
                    std::make_shared<TS::buffer_t>(p.data, p.count, p.stride, color), shader_prog);
            },
            py::arg("positions"), py::arg("color"), py::arg("shader_prog") = py::none())
        .def_static("line", &builtin_objects_t::line, py::arg("v0"), py::arg("v1"), py::arg("color"),
                    py::arg("shader_prog") = py::none());
}

}  // namespace tspy
