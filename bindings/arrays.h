#pragma once
// Vertex and index data from Python objects that expose the buffer protocol
// (numpy arrays, memoryviews, array.array, ...), read in place where the layout
// allows it so that an upload makes one pass over the caller's memory.

#include <cstddef>
#include <string>
#include <vector>

#include <pybind11/pybind11.h>

namespace tspy {

// A buffer-protocol argument. Byte strings are not: `bytes` and `bytearray` never
// stood for vertices here, so they keep failing to convert like other wrong types.
class array_arg : public pybind11::buffer {
public:
    PYBIND11_OBJECT_DEFAULT(array_arg, buffer, is_array_arg)

private:
    static bool is_array_arg(PyObject* o) {
        return PyObject_CheckBuffer(o) != 0 && PyBytes_Check(o) == 0 && PyByteArray_Check(o) == 0;
    }
};

// `count` records of three floats, `stride` floats apart, starting at `data`.
struct vec3_array {
    const float* data = nullptr;
    std::size_t count = 0;
    std::size_t stride = 3;

    pybind11::buffer_info view;  // keeps the exporter's memory readable
    std::vector<float> packed;   // the converted copy, when the layout could not be read in place
};

// Reads an (N, 3) array of float32 (float64 is converted). `what` names the
// argument in messages, for example "Buffer(): vertices". Raises TypeError for a
// wrong item type and ValueError for a wrong shape or an unreadable layout.
vec3_array read_vec3_array(const array_arg& array, const std::string& what);

// `count` unsigned 32-bit indices at `data`, each below the vertex count.
struct index_array {
    const unsigned int* data = nullptr;
    std::size_t count = 0;

    pybind11::buffer_info view;
    std::vector<unsigned int> packed;
};

// Reads a one-dimensional integer array; items other than unsigned 32-bit are
// converted when every value fits. Every index must be below `vertices_number`.
index_array read_index_array(const array_arg& array, unsigned int vertices_number);

}  // namespace tspy

namespace pybind11 {
namespace detail {
template <>
struct handle_type_name<tspy::array_arg> {
    static constexpr auto name = const_name(PYBIND11_BUFFER_TYPE_HINT);
};
}  // namespace detail
}  // namespace pybind11
