/*
 * Binds glm::vec3 to Python as Vec3, with arithmetic taken from GLM's operators, a text form and
 * writable x, y and z.
 */
#include <sstream>
#include <string>

#include <glm/vec3.hpp>
#include <pybind11/operators.h>
#include <pybind11/pybind11.h>

#include "bindings/bindings.h"

namespace py = pybind11;

namespace tspy {

namespace {
std::string vec3_text(const glm::vec3& v) {
    // Default stream formatting keeps six significant digits, so 1234567 prints as 1.23457e+06 and
    // the text may not restore the exact value.
    std::ostringstream out;
    out << "[" << v.x << ", " << v.y << ", " << v.z << "]";
    return out.str();
}
}  // namespace

void bind_vec3(py::module_& m) {
    // Vec3 * Vec3 is componentwise, not a dot product: (1, 2, 3) * (4, 5, 6) gives (4, 10, 18).
    py::class_<glm::vec3>(m, "Vec3")
        .def(py::init<float, float, float>())
        .def(py::self + py::self)
        .def(py::self - py::self)
        .def(py::self += py::self)
        .def(py::self -= py::self)
        .def(float() * py::self)
        .def(py::self * float())
        .def(py::self / float())
        .def(py::self * py::self)
        .def(-py::self)
        .def("__str__", &vec3_text)
        .def_property(
            "x", [](const glm::vec3& v) { return v.x; }, [](glm::vec3& v, float value) { v.x = value; })
        .def_property(
            "y", [](const glm::vec3& v) { return v.y; }, [](glm::vec3& v, float value) { v.y = value; })
        .def_property(
            "z", [](const glm::vec3& v) { return v.z; }, [](glm::vec3& v, float value) { v.z = value; });
}

}  // namespace tspy
