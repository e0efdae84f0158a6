#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include <glm/vec3.hpp>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "bindings/arrays.h"
#include "bindings/bindings.h"
#include "bindings/contexts.h"
#include "engine/buffer.h"

namespace py = pybind11;

namespace tspy {

namespace {
// Binding, uploading and drawing act on the current context's object of the same name.
void require_own(const TS::buffer_t& buffer) { TS::require_own_context(buffer.gl_group().get(), "Buffer"); }

template <void (TS::buffer_t::*method)() const>
void checked(const TS::buffer_t& buffer) {
    require_own(buffer);
    (buffer.*method)();
}

void check_vector_count(std::size_t vertices, std::size_t vectors) {
    if (vectors < vertices)
        throw py::value_error("Buffer() needs a vector for every vertex: got " + std::to_string(vectors) +
                              " vectors for " + std::to_string(vertices) + " vertices");
}
}  // namespace

void bind_buffer(py::module_& m) {
    using TS::buffer_t;
    using vec3_list = std::vector<glm::vec3>;
    py::class_<buffer_t, std::shared_ptr<buffer_t>>(m, "Buffer")
        .def(py::init<const vec3_list&>())
        .def(py::init<const vec3_list&, const glm::vec3&>())
        .def(py::init([](const vec3_list& vertices, const vec3_list& vectors, const glm::vec3& color) {
            check_vector_count(vertices.size(), vectors.size());
            return std::make_shared<buffer_t>(vertices, vectors, color);
        }))
        // The same three from arrays, after the list forms: overloads are tried in
        // order, so a list reaches its list form and only other arrays come here.
        .def(py::init([](const array_arg& vertices) {
            const vec3_array v = read_vec3_array(vertices, "Buffer(): vertices");
            return std::make_shared<buffer_t>(v.data, v.count, v.stride);
        }))
        .def(py::init([](const array_arg& vertices, const glm::vec3& color) {
            const vec3_array v = read_vec3_array(vertices, "Buffer(): vertices");
            return std::make_shared<buffer_t>(v.data, v.count, v.stride, color);
        }))
        .def(py::init([](const array_arg& vertices, const array_arg& vectors, const glm::vec3& color) {
            const vec3_array v = read_vec3_array(vertices, "Buffer(): vertices");
            const vec3_array n = read_vec3_array(vectors, "Buffer(): vectors");
            check_vector_count(v.count, n.count);
            return std::make_shared<buffer_t>(v.data, v.count, v.stride, n.data, n.stride, color);
        }))
        .def("enable_vertex_attribs", &checked<&buffer_t::enable_vertex_attribs>, "Enable vertex attributes")
        .def("disable_vertex_attribs", &checked<&buffer_t::disable_vertex_attribs>, "Disable vertex attributes")
        .def("bind", &checked<&buffer_t::bind>, "Bind buffer")
        .def("unbind", &checked<&buffer_t::unbind>, "Unbind buffer")
        .def(
            "add_index_buffer",
            [](buffer_t& buffer, const std::vector<unsigned int>& indices) {
                require_own(buffer);
                buffer.add_index_buffer(indices);
            },
            "Add index buffer", py::arg("indices"))
        .def(
            "add_index_buffer",
            [](buffer_t& buffer, const array_arg& indices) {
                require_own(buffer);
                const index_array read = read_index_array(indices);
                buffer.add_index_buffer(read.data, read.count);
            },
            "Add index buffer", py::arg("indices"))
        .def("have_idx_buffer", &buffer_t::have_idx_buffer, "Is buffer contains index buffer")
        .def("vertices_number", &buffer_t::vertices_number, "Get number of vertivec in buffer")
        .def("indices_number", &buffer_t::indices_number, "Get number of indices in buffer");
}

}  // namespace tspy
