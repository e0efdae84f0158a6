#include "bindings/arrays.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#include "bindings/indices.h"

namespace py = pybind11;

namespace tspy {

namespace {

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

std::string shape_text(const py::buffer_info& view) {
    std::string text = "(";
    for (std::size_t i = 0; i < view.shape.size(); ++i) {
        if (i != 0) text += ", ";
        text += std::to_string(view.shape[i]);
    }
    return text + (view.shape.size() == 1 ? ",)" : ")");
}

py::buffer_info request_view(const array_arg& array, const std::string& what) {
    try {
        return array.request();
    } catch (py::error_already_set& error) {
        // Exporters that need indirect (suboffset) addressing refuse a strided view.
        if (!error.matches(PyExc_BufferError)) throw;
        throw py::value_error(what + " must be readable as a strided array: " + error.what());
    }
}

// The number of rows, which the engine counts in 32 bits.
std::size_t checked_count(const py::buffer_info& view, const std::string& what, const char* rows) {
    const auto count = static_cast<std::size_t>(view.shape[0]);
    if (count > max_count)
        throw py::value_error(what + " has " + std::to_string(count) + " " + rows + ", more than a buffer can hold (" +
                              std::to_string(max_count) + ")");
    return count;
}

bool aligned(const void* pointer, std::size_t alignment) {
    return reinterpret_cast<std::uintptr_t>(pointer) % alignment == 0;
}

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
    switch (size) {
    case 1: return load<std::conditional_t<is_signed, std::int8_t, std::uint8_t>>(item, swapped);
    case 2: return load<std::conditional_t<is_signed, std::int16_t, std::uint16_t>>(item, swapped);
    case 4: return load<std::conditional_t<is_signed, std::int32_t, std::uint32_t>>(item, swapped);
    default: return load<Int64>(item, swapped);
    }
}

}  // namespace

vec3_array read_vec3_array(const array_arg& array, const std::string& what) {
    vec3_array out;
    out.view = request_view(array, what);
    const py::buffer_info& view = out.view;
    if (view.ndim != 2 || view.shape[1] != 3)
        throw py::value_error(what + " must be an array of shape (N, 3), got shape " + shape_text(view));
    const item_type item = parse_item(view.format);
    const bool is_float32 = item.code == 'f' && view.itemsize == 4;
    const bool is_float64 = item.code == 'd' && view.itemsize == 8;
    if (!is_float32 && !is_float64)
        throw py::type_error(what + " must have float32 items (float64 is converted), got items of format '" +
                             view.format + "'");
    const std::size_t count = checked_count(view, what, "rows");
    out.count = count;
    if (count == 0) return out;

    const auto* base = static_cast<const unsigned char*>(view.ptr);
    const py::ssize_t row = view.strides[0];
    const py::ssize_t column = view.strides[1];
    const auto float_size = static_cast<py::ssize_t>(sizeof(float));
    if (is_float32 && !item.swapped && column == float_size && row >= 0 && row % float_size == 0 &&
        aligned(base, alignof(float))) {
        out.data = static_cast<const float*>(view.ptr);
        out.stride = static_cast<std::size_t>(row / float_size);
        return out;
    }
    // Any other strided layout (columns apart, rows reversed, unaligned, float64,
    // the other byte order) is packed once into float32 triples.
    out.packed.resize(count * 3);
    float* packed = out.packed.data();
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned char* first = base + static_cast<py::ssize_t>(i) * row;
        for (py::ssize_t c = 0; c < 3; ++c) {
            const unsigned char* at = first + c * column;
            *packed++ =
                is_float32 ? load<float>(at, item.swapped) : static_cast<float>(load<double>(at, item.swapped));
        }
    }
    out.data = out.packed.data();
    out.stride = 3;
    return out;
}

index_array read_index_array(const array_arg& array, unsigned int vertices_number) {
    const std::string what = "add_index_buffer(): indices";
    index_array out;
    out.view = request_view(array, what);
    const py::buffer_info& view = out.view;
    if (view.ndim != 1)
        throw py::value_error(what + " must be a one-dimensional array, got shape " + shape_text(view));
    const item_type item = parse_item(view.format);
    const py::ssize_t size = view.itemsize;
    if (item.code == 0 || std::strchr("bBhHiIlLqQnN", item.code) == nullptr ||
        (size != 1 && size != 2 && size != 4 && size != 8))
        throw py::type_error(what +
                             " must have unsigned 32-bit integer items (other integer types are converted when "
                             "every value fits), got items of format '" +
                             view.format + "'");
    const std::size_t count = checked_count(view, what, "entries");
    out.count = count;
    if (count == 0) return out;

    const bool is_signed = item.code >= 'a' && item.code <= 'z';
    const auto* base = static_cast<const unsigned char*>(view.ptr);
    const py::ssize_t step = view.strides[0];
    if (!is_signed && !item.swapped && size == 4 && step == 4 && aligned(base, alignof(unsigned int))) {
        out.data = static_cast<const unsigned int*>(view.ptr);
        check_indices(out.data, count, vertices_number);
        return out;
    }
    out.packed.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned char* at = base + static_cast<py::ssize_t>(i) * step;
        std::string too_large;  // the value's text when it does not fit
        if (is_signed) {
            const std::int64_t value = load_integer<std::int64_t>(at, size, item.swapped);
            if (value < 0 || static_cast<std::uint64_t>(value) > max_count) too_large = std::to_string(value);
            out.packed[i] = static_cast<unsigned int>(value);
        } else {
            const std::uint64_t value = load_integer<std::uint64_t>(at, size, item.swapped);
            if (value > max_count) too_large = std::to_string(value);
            out.packed[i] = static_cast<unsigned int>(value);
        }
        if (!too_large.empty())
            throw py::value_error("index " + too_large + " at position " + std::to_string(i) +
                                  " does not fit in an unsigned 32-bit integer");
    }
    out.data = out.packed.data();
    check_indices(out.data, count, vertices_number);
    return out;
}

}  // namespace tspy
