/*
 * Turns Python objects that expose the buffer protocol into float32 vertices, unsigned 32-bit
 * indices and column-major glm matrices. Each array constructor obtains a view, checks its item
 * format and shape, then either points straight into the exporter's memory or copies the values
 * into a vector of its own. A borrowed pointer is good only while the view is held, so the view
 * and the pointer live in the same object. The matrix readers build on float_array and copy
 * everything out before its destructor releases the view.
 */
#include "bindings/arrays.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#include "bindings/bindings.h"
#include "bindings/shape_text.h"

namespace py = pybind11;

namespace tspy {

namespace {

// Inclusive limit for both row counts and index values: 4294967295 passes, 4294967296 is refused.
constexpr std::size_t max_count = std::numeric_limits<unsigned int>::max();

bool host_is_little_endian() {
    const std::uint16_t probe = 1;
    unsigned char first = 0;
    std::memcpy(&first, &probe, 1);
    return first == 1;
}

struct item_type {
    char code = 0;         // the struct-module code, 0 unless the items are single numbers
    bool swapped = false;  // stored in the other byte order than the host's
};

// Reads an optional byte-order prefix and then a single type code. On a little-endian host "<f"
// gives 'f' unswapped and ">f" gives 'f' swapped, while '@' and '=' mean the host's own order.
// Anything longer, such as "3f" or a record format, leaves code at 0, which the callers refuse.
item_type parse_item(const std::string& format) {
    item_type item;
    std::size_t code_at = 0;
    if (!format.empty() && std::strchr("@=<>!", format[0]) != nullptr) {
        const bool little = host_is_little_endian();
        item.swapped = (format[0] == '<' && !little) || ((format[0] == '>' || format[0] == '!') && little);
        code_at = 1;
    }
    if (format.size() == code_at + 1) item.code = format[code_at];
    return item;
}

std::string shape_text(const Py_buffer& view) {
    return tspy::shape_text(view.shape, static_cast<std::size_t>(view.ndim));
}

// The item format as the struct module writes it; a view without one holds bytes.
const char* format_of(const Py_buffer& view) { return view.format != nullptr ? view.format : "B"; }

// The number of rows, which the engine counts in 32 bits.
std::size_t checked_count(const Py_buffer& view, const char* what, const char* rows) {
    // Reads shape[0], so callers must have checked the number of dimensions first.
    const auto count = static_cast<std::size_t>(view.shape[0]);
    if (count > max_count)
        throw py::value_error(std::string(what) + " has " + std::to_string(count) + " " + rows +
                              ", more than a buffer can hold (" + std::to_string(max_count) + ")");
    return count;
}

bool aligned(const void* pointer, std::size_t alignment) {
    return reinterpret_cast<std::uintptr_t>(pointer) % alignment == 0;
}

// Goes through a byte array because an item in a strided view may be unaligned, where
// dereferencing a T pointer would be undefined. Reversing the bytes before the second copy also
// means a swapped float never exists as a float value.
template <typename T>
T load(const unsigned char* item, bool swapped) {
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, item, sizeof(T));
    if (swapped) std::reverse(bytes, bytes + sizeof(T));
    T value;
    std::memcpy(&value, bytes, sizeof(T));
    return value;
}

// One integer item of `size` bytes, widened to 64 bits of the same signedness.
template <typename Int64>
Int64 load_integer(const unsigned char* item, py::ssize_t size, bool swapped) {
    constexpr bool is_signed = std::is_signed<Int64>::value;
    // The narrow type has the same signedness as Int64, so the widening keeps the value: byte 0xFF
    // becomes -1 when signed and 255 when unsigned. The default case stands for 8 bytes, since
    // index_array admits only sizes 1, 2, 4 and 8.
    switch (size) {
    case 1: return load<std::conditional_t<is_signed, std::int8_t, std::uint8_t>>(item, swapped);
    case 2: return load<std::conditional_t<is_signed, std::int16_t, std::uint16_t>>(item, swapped);
    case 4: return load<std::conditional_t<is_signed, std::int32_t, std::uint32_t>>(item, swapped);
    default: return load<Int64>(item, swapped);
    }
}

}  // namespace

void array_view::request(py::handle source, const char* what) {
    if (PyObject_GetBuffer(source.ptr(), &view, PyBUF_STRIDES | PyBUF_FORMAT) != 0) {
        // Taking the exception clears Python's error indicator. Only BufferError is reworded as a
        // ValueError; an object without buffer support keeps the exception it raised.
        py::error_already_set error;
        // Exporters that need indirect (suboffset) addressing refuse a strided view.
        if (!error.matches(PyExc_BufferError)) throw error;
        throw py::value_error(std::string(what) + " must be readable as a strided array: " + error.what());
    }
    // Set only once the request has succeeded, so it tells a filled view from a refused one.
    held = true;
}

vec3_array::vec3_array(const array_arg& array, const char* what) {
    source.request(array, what);
    const Py_buffer& view = source.view;
    if (view.ndim != 2 || view.shape[1] != 3)
        throw py::value_error(std::string(what) + " must be an array of shape (N, 3), got shape " + shape_text(view));
    const item_type item = parse_item(format_of(view));
    // The code and the item size are both checked, because the loads below read exactly 4 or 8
    // bytes per item.
    const bool is_float32 = item.code == 'f' && view.itemsize == 4;
    const bool is_float64 = item.code == 'd' && view.itemsize == 8;
    if (!is_float32 && !is_float64)
        throw py::type_error(std::string(what) +
                             " must have float32 items (float64 is converted), got items of format '" +
                             format_of(view) + "'");
    count = checked_count(view, what, "rows");
    if (count == 0) return;

    const auto* base = static_cast<const unsigned char*>(view.buf);
    const py::ssize_t row = view.strides[0];
    const py::ssize_t column = view.strides[1];
    const auto float_size = static_cast<py::ssize_t>(sizeof(float));
    // Borrowing needs x, y and z adjacent and a row step that is a whole, non-negative number of
    // floats, because stride is unsigned and counts floats. Rows 24 bytes apart, for example, give
    // a stride of 6 and need no copy.
    if (is_float32 && !item.swapped && column == float_size && row >= 0 && row % float_size == 0 &&
        aligned(base, alignof(float))) {
        data = static_cast<const float*>(view.buf);
        stride = static_cast<std::size_t>(row / float_size);
        return;
    }
    // Any other strided layout (columns apart, rows reversed, unaligned, float64,
    // the other byte order) is packed once into float32 triples.
    packed.resize(count * 3);
    float* out = packed.data();
    for (std::size_t i = 0; i < count; ++i) {
        // With a negative row step, buf already addresses the first logical row, so the signed
        // product walks backwards through memory. The cast of i keeps the arithmetic signed.
        const unsigned char* first = base + static_cast<py::ssize_t>(i) * row;
        for (py::ssize_t c = 0; c < 3; ++c) {
            const unsigned char* at = first + c * column;
            *out++ =
                is_float32 ? load<float>(at, item.swapped) : static_cast<float>(load<double>(at, item.swapped));
        }
    }
    data = packed.data();
    stride = 3;
}

index_array::index_array(const array_arg& array) {
    const char* const what = "add_index_buffer(): indices";
    source.request(array, what);
    const Py_buffer& view = source.view;
    if (view.ndim != 1)
        throw py::value_error(std::string(what) + " must be a one-dimensional array, got shape " + shape_text(view));
    const item_type item = parse_item(format_of(view));
    const py::ssize_t size = view.itemsize;
    // The test for 0 must come first: strchr also finds the terminating null, so a code of 0 would
    // otherwise count as a match.
    if (item.code == 0 || std::strchr("bBhHiIlLqQnN", item.code) == nullptr ||
        (size != 1 && size != 2 && size != 4 && size != 8))
        throw py::type_error(std::string(what) +
                             " must have unsigned 32-bit integer items (other integer types are converted when "
                             "every value fits), got items of format '" +
                             format_of(view) + "'");
    count = checked_count(view, what, "entries");
    if (count == 0) return;

    // In the struct module's integer codes lower case is signed and upper case unsigned, as with
    // 'i' and 'I'.
    const bool is_signed = item.code >= 'a' && item.code <= 'z';
    const auto* base = static_cast<const unsigned char*>(view.buf);
    const py::ssize_t step = view.strides[0];
    // No stride is recorded for indices, so only tightly packed entries can be borrowed; every
    // other second entry of a uint32 array has step 8 and is copied.
    if (!is_signed && !item.swapped && size == 4 && step == 4 && aligned(base, alignof(unsigned int))) {
        data = static_cast<const unsigned int*>(view.buf);
        return;
    }
    packed.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned char* at = base + static_cast<py::ssize_t>(i) * step;
        std::string too_large;  // the value's text when it does not fit
        if (is_signed) {
            const std::int64_t value = load_integer<std::int64_t>(at, size, item.swapped);
            // The sign is tested before the cast, which would turn -1 into a huge unsigned number
            // and lose the value the message reports.
            if (value < 0 || static_cast<std::uint64_t>(value) > max_count) too_large = std::to_string(value);
            packed[i] = static_cast<unsigned int>(value);
        } else {
            const std::uint64_t value = load_integer<std::uint64_t>(at, size, item.swapped);
            if (value > max_count) too_large = std::to_string(value);
            packed[i] = static_cast<unsigned int>(value);
        }
        if (!too_large.empty())
            throw py::value_error("index " + too_large + " at position " + std::to_string(i) +
                                  " does not fit in an unsigned 32-bit integer");
    }
    data = packed.data();
}

// A constructor that throws never runs its destructor, so each refusal below releases the view by
// hand first. The format text is copied before that release because it belongs to the exporter.
float_array::float_array(py::handle source, const std::string& what) {
    if (PyObject_GetBuffer(source.ptr(), &view, PyBUF_STRIDES | PyBUF_FORMAT) != 0) {
        py::error_already_set error;
        if (!error.matches(PyExc_BufferError)) throw error;
        throw py::value_error(what + ": the array must be readable as a strided array: " + error.what());
    }
    const item_type item = parse_item(view.format != nullptr ? view.format : "B");
    const bool is_float32 = item.code == 'f' && view.itemsize == 4;
    const bool is_float64 = item.code == 'd' && view.itemsize == 8;
    if (!is_float32 && !is_float64) {
        const std::string format = view.format != nullptr ? view.format : "B";
        PyBuffer_Release(&view);
        throw py::type_error(what + ": the array must have float32 or float64 items, got items of format '" + format +
                             "'");
    }
    // 'A' accepts either C or Fortran order. A C-ordered native float32 array can then be
    // borrowed, while a Fortran-ordered one is reordered by the copy.
    if (PyBuffer_IsContiguous(&view, 'A') == 0) {
        PyBuffer_Release(&view);
        throw py::value_error(what +
                              ": the array must be contiguous (C or Fortran order), not a strided view; "
                              "numpy.ascontiguousarray() makes a contiguous copy");
    }
    items = static_cast<std::size_t>(view.len / view.itemsize);
    const bool c_order = PyBuffer_IsContiguous(&view, 'C') != 0;
    if (is_float32 && !item.swapped && c_order && aligned(view.buf, alignof(float))) {
        floats = static_cast<const float*>(view.buf);
        return;
    }
    // Anything else is copied into float32 items in C order, visiting the items
    // in index order through the strides (a Fortran-order array keeps its
    // columns together, as GLM does, and still reads m[row, col]).
    converted.resize(items);
    const auto* base = static_cast<const unsigned char*>(view.buf);
    // One counter per dimension, advanced like an odometer with the last dimension fastest. A
    // Fortran-ordered float32 array of shape (2, 3) has strides 4 and 8, so its items are read at
    // offsets 0, 8, 16, 4, 12, 20.
    std::vector<py::ssize_t> index(static_cast<std::size_t>(view.ndim), 0);
    for (std::size_t i = 0; i < items; ++i) {
        py::ssize_t offset = 0;
        for (int d = 0; d < view.ndim; ++d) offset += index[static_cast<std::size_t>(d)] * view.strides[d];
        const unsigned char* at = base + offset;
        converted[i] = is_float32 ? load<float>(at, item.swapped) : static_cast<float>(load<double>(at, item.swapped));
        for (int d = view.ndim - 1; d >= 0; --d) {
            if (++index[static_cast<std::size_t>(d)] < view.shape[d]) break;
            index[static_cast<std::size_t>(d)] = 0;
        }
    }
    floats = converted.data();
}

float_array::~float_array() { PyBuffer_Release(&view); }

std::string float_array::shape_text() const {
    return tspy::shape_text(view.shape, static_cast<std::size_t>(view.ndim));
}

// Transposes count square matrices from row-major to column-major. With order 4, row 1 column 2
// moves from rows[6] to out[9]. The two ranges must not overlap, since elements are written while
// others are still to be read.
void to_column_major(const float* rows, std::size_t count, int order, float* out) {
    const auto n = static_cast<std::size_t>(order);
    for (std::size_t m = 0; m < count; ++m, rows += n * n, out += n * n)
        for (std::size_t row = 0; row < n; ++row)
            for (std::size_t col = 0; col < n; ++col) out[col * n + row] = rows[row * n + col];
}

void read_mat4_stack(py::handle source, const std::string& what, std::vector<glm::mat4>& out) {
    const float_array array(source, what);
    if (array.ndim() != 3 || array.dim(1) != 4 || array.dim(2) != 4)
        throw py::value_error(what + ": the matrices must be an array of shape (N, 4, 4), got shape " +
                              array.shape_text());
    // Resized only after the checks, so a refused array leaves out as it was. An empty stack gives
    // an empty vector, which has no first element to take the address of.
    out.resize(static_cast<std::size_t>(array.dim(0)));
    if (!out.empty()) to_column_major(array.data(), out.size(), 4, &out[0][0][0]);
}

glm::mat4 read_mat4(py::handle source, const std::string& what) {
    const float_array array(source, what);
    if (array.ndim() != 2 || array.dim(0) != 4 || array.dim(1) != 4)
        throw py::value_error(what + ": the matrix must be a Mat4 or an array of shape (4, 4), got shape " +
                              array.shape_text());
    glm::mat4 matrix;
    to_column_major(array.data(), 1, 4, &matrix[0][0]);
    return matrix;
}

bool is_mat4(py::handle source) { return py::isinstance<glm::mat4>(source); }

glm::mat4 mat4_arg::matrix(const std::string& what) const {
    // A bound Mat4 is copied as it is, already column-major; only other objects go through the
    // buffer path and its transposition.
    if (is_mat4(source)) return source.cast<const glm::mat4&>();
    return read_mat4(source, what);
}

}  // namespace tspy
