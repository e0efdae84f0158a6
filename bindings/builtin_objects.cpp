#include <memory>
#include <vector>

#include <glm/vec3.hpp>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "bindings/bindings.h"
#include "engine/builtin_objects.h"
#include "engine/object.h"
#include "engine/shader_prog.h"

namespace py = pybind11;

namespace tspy {

void bind_builtin_objects(py::module_& m) {
    using TS::builtin_objects_t;
    using vec3 = glm::vec3;
    using vec3_list = std::vector<glm::vec3>;
    using program = std::shared_ptr<TS::shader_prog_t>;
    py::class_<builtin_objects_t>(m, "BuiltinObjects")
        .def_static("point", &builtin_objects_t::point, py::arg("position"), py::arg("color"),
                    py::arg("shader_prog") = py::none())
        .def_static("triangle", &builtin_objects_t::triangle, py::arg("vertices"), py::arg("color"),
                    py::arg("shader_prog") = py::none())
        .def_static(
            "sphere",
            [](const vec3& center, float radius, const vec3& color, unsigned int detalisation,
               const program& shader_prog) {
                if (detalisation == 0)
                    throw py::value_error("detalisation must be at least 1 (1 gives the plain icosahedron)");
                return builtin_objects_t::sphere(center, radius, color, detalisation, shader_prog);
            },
            py::arg("center"), py::arg("radius"), py::arg("color"), py::arg("detalisation"),
            py::arg("shader_prog") = py::none())
        .def_static(
            "quad",
            [](const vec3_list& vertices, const vec3& color, const program& shader_prog) {
                if (vertices.size() < 4)
                    throw py::value_error("quad() needs four corners, got " + std::to_string(vertices.size()));
                return builtin_objects_t::quad(vertices, color, shader_prog);
            },
            py::arg("vertices"), py::arg("color"), py::arg("shader_prog") = py::none())
        .def_static("box", &builtin_objects_t::box, py::arg("center"), py::arg("up"), py::arg("right"),
                    py::arg("forward"), py::arg("color"), py::arg("shader_prog") = py::none())
        .def_static("point_cloud", &builtin_objects_t::point_cloud, py::arg("positions"), py::arg("color"),
                    py::arg("shader_prog") = py::none())
        .def_static("line", &builtin_objects_t::line, py::arg("v0"), py::arg("v1"), py::arg("color"),
                    py::arg("shader_prog") = py::none());
}

}  // namespace tspy
