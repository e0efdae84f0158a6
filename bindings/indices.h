#pragma once

#include <cstddef>
#include <string>

#include <pybind11/pybind11.h>

namespace tspy {

// An index at or past the vertex count would make the driver read outside the
// vertex buffer: refuse the whole list before anything is uploaded.
inline void check_indices(const unsigned int* indices, std::size_t count, unsigned int vertices_number) {
    for (std::size_t i = 0; i < count; ++i)
        if (indices[i] >= vertices_number)
            throw pybind11::value_error("index " + std::to_string(indices[i]) + " at position " + std::to_string(i) +
                                        " is out of range for a buffer of " + std::to_string(vertices_number) +
                                        " vertices");
}

}  // namespace tspy
