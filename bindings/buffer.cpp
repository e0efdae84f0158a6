/*
 * Registers the Python class Buffer over the engine's buffer_t. Array arguments go through
 * vec3_array, index_array or float_array, which check item type and layout and raise before the
 * engine is called; the engine then receives a raw pointer with whatever count and stride the call
 * needs. These readers are locals of each lambda, so the pointers they hand out are good only
 * until that lambda returns. Where a method has both a list form and an array form, the list form
 * is registered first and turns numeric arrays away itself.
 */
#include <algorithm>
#include <cstddef>
#include <string>
#include <memory>
#include <vector>

#include <glm/vec3.hpp>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "bindings/bindings.h"
#include "engine/buffer.h"

namespace py = pybind11;

namespace tspy {

// pybind11 writes the signature text as each def runs, so argument classes registered before this
// call appear under their Python names, and later ones under their C++ names.
void bind_buffer(py::module_& m) {
    using TS::buffer_t;
    using vec3_list = std::vector<glm::vec3>;
    // The shared_ptr holder has to match what the array factories below return, and it lets a
    // Python reference and an engine reference keep the same buffer alive.
    py::class_<buffer_t, std::shared_ptr<buffer_t>>(m, "Buffer")
        .def(py::init<const vec3_list&>())
        .def(py::init<const vec3_list&, const glm::vec3&>())
        .def(py::init<const vec3_list&, const vec3_list&, const glm::vec3&>())
        // The same three from arrays, after the list forms: overloads are tried in
        // order, so a list reaches its list form and only other arrays come here.
        .def(py::init([](const array_arg& vertices) {
            // The stride counts floats, not bytes: tightly packed rows have stride 3, while the
            // first three columns of a five-column float32 array lie 5 floats apart.
            const vec3_array v(vertices, "Buffer(): vertices");
            return std::make_shared<buffer_t>(v.data, v.count, v.stride);
        }))
        .def(py::init([](const array_arg& vertices, const glm::vec3& color) {
            const vec3_array v(vertices, "Buffer(): vertices");
            // The forms differ in their number of arguments, so one colour after the vertices
            // leads here and a colour after two arrays leads to the next form.
            return std::make_shared<buffer_t>(v.data, v.count, v.stride, color);
        }))
        .def(py::init([](const array_arg& vertices, const array_arg& vectors, const glm::vec3& color) {
            const vec3_array v(vertices, "Buffer(): vertices");
            // Both readers stay alive together because the constructor reads both arrays, each
            // with a stride of its own.
            const vec3_array n(vectors, "Buffer(): vectors");
            // This must come before the constructor, which is given v.count alone: with 100
            // vertices and 60 vectors, nothing after this line would know that the vectors end at
            // row 60.
            buffer_t::check_vector_count(v.count, n.count);
            return std::make_shared<buffer_t>(v.data, v.count, v.stride, n.data, n.stride, color);
        }))
        .def("enable_vertex_attribs", &buffer_t::enable_vertex_attribs, "Enable vertex attributes")
        .def("disable_vertex_attribs", &buffer_t::disable_vertex_attribs, "Disable vertex attributes")
        .def("bind", &buffer_t::bind, "Bind buffer")
        .def("unbind", &buffer_t::unbind, "Unbind buffer")
        .def("add_index_buffer", py::overload_cast<const std::vector<unsigned int>&>(&buffer_t::add_index_buffer),
             "Add index buffer", py::arg("indices"))
        .def(
            "add_index_buffer",
            [](buffer_t& buffer, const array_arg& indices) {
                // Keeps the indices readable for the call below, whether they lie in the caller's
                // memory or in the converted copy that this object owns.
                const index_array read(indices);
                buffer.add_index_buffer(read.data, read.count);
            },
            "Add index buffer", py::arg("indices"))
        .def("have_idx_buffer", &buffer_t::have_idx_buffer, "Is buffer contains index buffer")
        .def("vertices_number", &buffer_t::vertices_number, "Get number of vertivec in buffer")
        .def("indices_number", &buffer_t::indices_number, "Get number of indices in buffer")
        .def(
            "set_attribute",
            [](buffer_t& buffer, int location, const array_arg& array) {
                // float_array accepts any number of dimensions, so the shape rules are applied
                // here.
                const float_array values(array, "set_attribute()");
                // ndim is tested first because dim(1) reads the second shape entry, which a
                // one-dimensional array does not have. One float per vertex therefore needs shape
                // (N, 1), not (N,).
                if (values.ndim() != 2 || values.dim(1) < 1 || values.dim(1) > 4)
                    throw py::value_error("set_attribute(): the array must have shape (N, k) with k from 1 to 4, got "
                                          "shape " + values.shape_text());
                // The engine call below takes no row count, so this is where the array's length is
                // tied to the buffer's. For 8 vertices and k = 2 the array must hold 8 rows, 16
                // floats in all.
                if (static_cast<std::size_t>(values.dim(0)) != buffer.vertices_number())
                    throw py::value_error("set_attribute(): the array has " + std::to_string(values.dim(0)) +
                                          " rows for a buffer of " + std::to_string(buffer.vertices_number()) +
                                          " vertices");
                buffer.set_attribute(location, static_cast<int>(values.dim(1)), values.data());
            },
            "Set a per-vertex attribute of your own at a location other than 0, 3 and 6 from an (N, k) float array, "
            "k = 1..4",
            py::arg("location"), py::arg("array"))
        .def(
            "read_positions",
            [](const buffer_t& buffer) {
                std::vector<float> positions = buffer.read_positions();
                // A new array that owns its memory, so later changes to the buffer do not show in
                // it. Eight vertices give shape (8, 3), filled from 24 floats in x, y, z order.
                py::array_t<float> out({static_cast<py::ssize_t>(buffer.vertices_number()), py::ssize_t{3}});
                if (!positions.empty()) std::copy(positions.begin(), positions.end(), out.mutable_data());
                return out;
            },
            "Read the vertex positions back from the GPU as an (N, 3) float32 array")
        .def(
            "update",
            [](buffer_t& buffer, int location, const vec3_list& values, std::size_t offset) {
                // A Vec3 always brings three floats, so this form fits only attributes three
                // floats wide; the width comes from what the buffer holds at the location.
                const int components = buffer.components_at(location);
                if (components != 3)
                    throw py::value_error("update(): the attribute at location " + std::to_string(location) +
                                          " has shape (N, " + std::to_string(components) + "): give an (N, " +
                                          std::to_string(components) + ") float array, not a list of Vec3");
                // An empty list has no first element to take the address of, so it passes null
                // with a count of 0. Vec3 values lie three floats apart, and offset counts rows: 5
                // values at offset 10 are meant for rows 10 to 14.
                buffer.update(location, values.empty() ? nullptr : &values[0].x, values.size(), 3, offset);
            },
            "Write rows offset... of the attribute at a location (0 positions, 3 colours, 6 vectors, or one set "
            "with set_attribute) in place, from a list of Vec3 or an (N, k) float array",
            py::arg("location"), py::arg("values"), py::arg("offset") = 0)
        .def(
            "update",
            [](buffer_t& buffer, int location, const array_arg& values, std::size_t offset) {
                // The width stored in the buffer, not the shape of the array, chooses the reader.
                const int components = buffer.components_at(location);
                if (components == 3) {
                    // vec3_array can describe rows with gaps between them through its stride,
                    // which float_array refuses, so three-float attributes take this path.
                    const vec3_array v(values, "update(): values");
                    buffer.update(location, v.data, v.count, v.stride, offset);
                    return;
                }
                // An attribute set with set_attribute, of 1, 2 or 4 floats per vertex.
                const float_array v(values, "update(): values");
                if (v.ndim() != 2 || v.dim(1) != components)
                    throw py::value_error("update(): values must be an array of shape (N, " +
                                          std::to_string(components) + ") for the attribute at location " +
                                          std::to_string(location) + ", got shape " + v.shape_text());
                // float_array accepts only contiguous data, so the rows lie exactly components
                // floats apart: shape (5, 2) is passed as count 5 and stride 2.
                buffer.update(location, v.data(), static_cast<std::size_t>(v.dim(0)),
                              static_cast<std::size_t>(components), offset);
            },
            "Write rows offset... of the attribute at a location (0 positions, 3 colours, 6 vectors, or one set "
            "with set_attribute) in place, from a list of Vec3 or an (N, k) float array",
            py::arg("location"), py::arg("values"), py::arg("offset") = 0)
        .def(
            "set_vertices",
            [](buffer_t& buffer, const py::args& args) {
                // Built by the constructors themselves, with their forms and checks.
                py::object built;
                try {
                    // Calling the Python class runs the same overload choice as Buffer(...) in a
                    // script. built owns the temporary buffer until the lambda ends, which covers
                    // its use by take_vertices.
                    built = py::type::of<buffer_t>()(*args);
                } catch (py::error_already_set& error) {
                    // pybind11 raises TypeError when no overload fits, with a text about Buffer(),
                    // so that one is reworded; others, such as the ValueError for a wrong array
                    // shape, pass through unchanged.
                    if (!error.matches(PyExc_TypeError)) throw;
                    throw py::type_error("set_vertices() takes what Buffer() takes: (vertices), (vertices, color) "
                                         "or (vertices, vectors, color)");
                }
                // Reached only once the new buffer is complete, so arguments that fail leave the
                // existing vertices as they were.
                buffer.take_vertices(built.cast<buffer_t&>());
            },
            "Give the buffer new vertices, as many as they are, in any form Buffer() takes; the index list stays, "
            "attributes set with set_attribute go with the old vertices");
}

}  // namespace tspy
