#pragma once
// An array's shape as Python writes the tuple, "(4, 3)", "(5,)": the one text
// of a shape in the messages of both compiled modules (tspy, tessor._native).

#include <cstddef>
#include <string>

#include <pybind11/pybind11.h>

namespace tspy {

inline std::string shape_text(const pybind11::ssize_t* shape, std::size_t ndim) {
    std::string text = "(";
    for (std::size_t i = 0; i < ndim; ++i) {
        if (i != 0) text += ", ";
        text += std::to_string(shape[i]);
    }
    return text + (ndim == 1 ? ",)" : ")");
}

}  // namespace tspy
