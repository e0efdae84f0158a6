#include <glm/mat4x4.hpp>
#include <pybind11/pybind11.h>

#include "bindings/bindings.h"

namespace py = pybind11;

namespace tspy {

void bind_mat4(py::module_& m) {
    // No constructor or methods: Python holds camera matrices and passes them back.
    // It may read them through the buffer protocol, as a read-only 4x4 float32
    // array indexed [row, col]; GLM keeps columns together, hence the strides.
    py::class_<glm::mat4>(m, "Mat4", py::buffer_protocol()).def_buffer([](glm::mat4& matrix) {
        constexpr auto item = static_cast<py::ssize_t>(sizeof(float));
        return py::buffer_info(&matrix[0][0], item, py::format_descriptor<float>::format(), 2, {4, 4},
                               {item, 4 * item}, /*readonly=*/true);
    });
}

}  // namespace tspy
