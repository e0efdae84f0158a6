#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include <glm/vec3.hpp>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "bindings/bindings.h"
#include "bindings/indices.h"
#include "engine/buffer.h"

namespace py = pybind11;

namespace tspy {

void bind_buffer(py::module_& m) {
    using TS::buffer_t;
    using vec3_list = std::vector<glm::vec3>;
    py::class_<buffer_t, std::shared_ptr<buffer_t>>(m, "Buffer")
        .def(py::init<const vec3_list&>())
        .def(py::init<const vec3_list&, const glm::vec3&>())
        .def(py::init([](const vec3_list& vertices, const vec3_list& vectors, const glm::vec3& color) {
            if (vectors.size() < vertices.size())
                throw py::value_error("Buffer() needs a vector for every vertex: got " +
                                      std::to_string(vectors.size()) + " vectors for " +
                                      std::to_string(vertices.size()) + " vertices");
            return std::make_shared<buffer_t>(vertices, vectors, color);
        }))
        .def("enable_vertex_attribs", &buffer_t::enable_vertex_attribs, "Enable vertex attributes")
        .def("disable_vertex_attribs", &buffer_t::disable_vertex_attribs, "Disable vertex attributes")
        .def("bind", &buffer_t::bind, "Bind buffer")
        .def("unbind", &buffer_t::unbind, "Unbind buffer")
        .def(
            "add_index_buffer",
            [](buffer_t& buffer, const std::vector<unsigned int>& indices) {
                check_indices(indices.data(), indices.size(), buffer.vertices_number());
                buffer.add_index_buffer(indices);
            },
            "Add index buffer", py::arg("indices"))
        .def("have_idx_buffer", &buffer_t::have_idx_buffer, "Is buffer contains index buffer")
        .def("vertices_number", &buffer_t::vertices_number, "Get number of vertivec in buffer")
        .def("indices_number", &buffer_t::indices_number, "Get number of indices in buffer");
}

}  // namespace tspy
