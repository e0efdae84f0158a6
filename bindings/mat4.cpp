#include <glm/mat4x4.hpp>
#include <pybind11/pybind11.h>

#include "bindings/bindings.h"

namespace py = pybind11;

namespace tspy {

void bind_mat4(py::module_& m) {
    // Opaque on purpose: Python only holds camera matrices and passes them back.
    py::class_<glm::mat4>(m, "Mat4");
}

}  // namespace tspy
