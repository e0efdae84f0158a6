#include <memory>

#include <pybind11/pybind11.h>

#include "bindings/bindings.h"
#include "engine/frame.h"
#include "engine/tessor.h"

namespace py = pybind11;

namespace tspy {

void bind_engine(py::module_& m) {
    py::class_<TS::tessor_t>(m, "Engine")
        .def(py::init<>())
        .def("resize", &TS::tessor_t::resize, "Resize render window", py::arg("width"), py::arg("height"))
        .def("redraw", &TS::tessor_t::redraw, "Draw frame")
        .def(
            "add_frame",
            [](TS::tessor_t& engine, const std::shared_ptr<TS::frame_t>& frame) {
                if (!frame) throw py::type_error("add_frame() needs a Frame, not None");
                engine.add_frame(frame);
            },
            "Add frame to render window", py::arg("frame"))
        .def_property_readonly_static(
            "__version__", [](const py::object&) { return TS::tessor_t::version(); }, "Version of the build");
}

}  // namespace tspy
