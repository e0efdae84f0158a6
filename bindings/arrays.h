#pragma once
// Vertex and index data from Python objects that expose the buffer protocol
// (numpy arrays, memoryviews, array.array, ...), read in place where the layout
// allows it so that an upload makes one pass over the caller's memory.

#include <cstddef>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

namespace tspy {

// Whether `o` can be read as an array: it exports the buffer protocol and is no
// byte string (`bytes` and `bytearray` are no vertices or matrices, so they fail
// to convert like any other wrong type).
inline bool is_array_source(PyObject* o) {
    return PyObject_CheckBuffer(o) != 0 && PyBytes_Check(o) == 0 && PyByteArray_Check(o) == 0;
}

// A buffer-protocol argument other than a byte string.
class array_arg : public pybind11::buffer {
public:
    PYBIND11_OBJECT_DEFAULT(array_arg, buffer, is_array_source)
};

// The caller's buffer-protocol view, released when it goes: keeps the
// exporter's memory readable while the engine reads it. It stays where it was
// filled in (an exporter may point the view's shape into the view itself).
class array_view {
public:
    array_view() = default;
    array_view(const array_view&) = delete;
    array_view& operator=(const array_view&) = delete;
    ~array_view() {
        if (held) PyBuffer_Release(&view);
    }
    // Takes a strided view with its item format; raises ValueError naming
    // `what` where the exporter has none.
    void request(pybind11::handle source, const char* what);

    Py_buffer view{};

private:
    bool held = false;
};

// `count` records of three floats, `stride` floats apart, starting at `data`,
// read from an (N, 3) array of float32 (float64 is converted). `what` names the
// argument in messages, for example "Buffer(): vertices". Raises TypeError for a
// wrong item type and ValueError for a wrong shape or an unreadable layout.
struct vec3_array {
    vec3_array(const array_arg& array, const char* what);

    const float* data = nullptr;
    std::size_t count = 0;
    std::size_t stride = 3;

    array_view source;           // keeps the exporter's memory readable
    std::vector<float> packed;   // the converted copy, when the layout could not be read in place
};

// `count` unsigned 32-bit indices at `data`, read from a one-dimensional integer
// array; items other than unsigned 32-bit are converted when every value fits.
// Their range is the buffer's to check.
struct index_array {
    explicit index_array(const array_arg& array);

    const unsigned int* data = nullptr;
    std::size_t count = 0;

    array_view source;
    std::vector<unsigned int> packed;
};

// The float items of an array of any shape, in the order Python indexes them
// (row after row: `m[row, col]`), from float32 or float64 arrays in C or
// Fortran order. Strided views with gaps (`m[:, ::2]`, a column of a stack)
// are refused rather than read: they are far more often a slip than meant.
class float_array {
public:
    // Raises TypeError for items that are not float32 or float64 and ValueError
    // for a layout that is not contiguous; `what` starts the messages, for
    // example "set()".
    float_array(pybind11::handle source, const std::string& what);
    ~float_array();
    float_array(const float_array&) = delete;
    float_array& operator=(const float_array&) = delete;

    int ndim() const { return view.ndim; }
    pybind11::ssize_t dim(int i) const { return view.shape[i]; }
    std::size_t size() const { return items; }
    const float* data() const { return floats; }
    // "(4, 4)", as numpy prints shapes.
    std::string shape_text() const;

private:
    Py_buffer view{};
    const float* floats = nullptr;
    std::size_t items = 0;
    std::vector<float> converted;  // when the items are not native float32
};

// `count` square matrices of `order` rows, given row after row, written column
// after column as GLM and GL keep them.
void to_column_major(const float* rows, std::size_t count, int order, float* out);

// An (N, 4, 4) float array as N matrices in GLM's layout, written into `out`
// (resized to N); `what` starts the messages. Raises ValueError naming the
// expected shape for any other shape, leaving `out` as it was.
void read_mat4_stack(pybind11::handle source, const std::string& what, std::vector<glm::mat4>& out);

// A (4, 4) float array as one matrix.
glm::mat4 read_mat4(pybind11::handle source, const std::string& what);

// Whether `source` is a Mat4.
bool is_mat4(pybind11::handle source);

// A 4×4 matrix argument: a Mat4, or any buffer-protocol float array of shape
// (4, 4) in mathematical order. Converted by matrix(), which raises for
// arrays of another shape or type.
struct mat4_arg {
    pybind11::handle source;
    glm::mat4 matrix(const std::string& what) const;
};

}  // namespace tspy

namespace pybind11 {
namespace detail {
// A list (of Vec3, of indices) is never read from an array of numbers: where
// both forms are overloads (the Buffer constructors, update, add_index_buffer),
// such an array passes over the list form at once instead of having the list
// form reserve room for all its rows and try the first as a Vec3 or an int,
// which costs more than the rest of a small upload. Anything else, an array of
// Python objects included, is read as a sequence as before. Every binding
// source that takes such a list includes this file.
template <typename Vector, typename Value>
struct array_rejecting_list_caster : list_caster<Vector, Value> {
    bool load(handle src, bool convert) {
        if (tspy::is_array_source(src.ptr())) {
            Py_buffer view;
            if (PyObject_GetBuffer(src.ptr(), &view, PyBUF_FORMAT | PyBUF_STRIDES) == 0) {
                PyBuffer_Release(&view);
                return false;
            }
            PyErr_Clear();
        }
        return list_caster<Vector, Value>::load(src, convert);
    }
};

template <>
struct type_caster<std::vector<glm::vec3>> : array_rejecting_list_caster<std::vector<glm::vec3>, glm::vec3> {};

template <>
struct type_caster<std::vector<unsigned int>> : array_rejecting_list_caster<std::vector<unsigned int>, unsigned int> {};

template <>
struct handle_type_name<tspy::array_arg> {
    static constexpr auto name = const_name(PYBIND11_BUFFER_TYPE_HINT);
};

template <>
struct type_caster<tspy::mat4_arg> {
    PYBIND11_TYPE_CASTER(tspy::mat4_arg, const_name<glm::mat4>() + const_name(" | ") +
                                             const_name(PYBIND11_BUFFER_TYPE_HINT));

    bool load(handle src, bool) {
        if (!tspy::is_mat4(src) && !tspy::is_array_source(src.ptr())) return false;
        value.source = src;
        return true;
    }
    static handle cast(const tspy::mat4_arg& arg, return_value_policy, handle) { return arg.source.inc_ref(); }
};
}  // namespace detail
}  // namespace pybind11
