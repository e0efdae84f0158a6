#include <memory>
#include <string>
#include <vector>

#include <glm/vec3.hpp>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "bindings/bindings.h"
#include "bindings/indices.h"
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
                if (detalisation > builtin_objects_t::max_sphere_detalisation)
                    throw py::value_error("detalisation " + std::to_string(detalisation) +
                                          " gives more vertices than 32-bit indices can address: at most " +
                                          std::to_string(builtin_objects_t::max_sphere_detalisation));
                return builtin_objects_t::sphere(center, radius, color, detalisation, shader_prog);
            },
            py::arg("center"), py::arg("radius"), py::arg("color"), py::arg("detalisation"),
            py::arg("shader_prog") = py::none())
        .def_static(
            "quad",
            [](const vec3_list& vertices, const vec3& color, const program& shader_prog) {
                // Fewer than four corners would leave the constant indices pointing past the vertices.
                const auto& indices = builtin_objects_t::quad_indices();
                check_indices(indices.data(), indices.size(), static_cast<unsigned int>(vertices.size()));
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
