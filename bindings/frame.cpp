/*
 * Registers the Python class `Frame`, whose add_scene and remove_scene change the engine's scene
 * list first and the wrappers' mirror edges second, so that both keep describing the same holders.
 */
#include <memory>

#include <pybind11/pybind11.h>

#include "bindings/bindings.h"
#include "bindings/cycles.h"
#include "engine/frame.h"
#include "engine/scene.h"

namespace py = pybind11;

namespace tspy {

void bind_frame(py::module_& m) {
    // The holder must stay std::shared_ptr: the collector's hooks read its use count to decide
    // whether a frame is closed.
    py::class_<TS::frame_t, std::shared_ptr<TS::frame_t>>(m, "Frame", collectable_frame())
        .def(py::init<>())
        .def("set_background_color", &TS::frame_t::set_background_color, "Set background color",
             py::arg("background color"))
        .def("draw", &TS::frame_t::draw, "Draw frame")
        .def("resize", &TS::frame_t::resize, "Resize frame", py::arg("width"), py::arg("height"))
        .def("enable_depth_test", &TS::frame_t::enable_depth_test, "Enable depth test for frame. Default: true",
             py::arg("is_enable"))
        .def(
            "add_scene",
            [](TS::frame_t& frame, const std::shared_ptr<TS::scene_t>& scene) {
                if (!scene) throw py::type_error("add_scene() needs a Scene, not None");
                frame.add_scene(scene);
                mirror_holder_edge(frame, *scene);
            },
            "Add scene to frame", py::arg("scene"))
        .def(
            "remove_scene",
            [](TS::frame_t& frame, const TS::scene_t& scene) {
                // remove_scene() runs before the edges are dropped, and its result says how many:
                // 2 for a scene added twice.
                drop_holder_edges(frame, scene, frame.remove_scene(scene));
            },
            "Take every occurrence of the scene out of the frame; the others keep their order",
            py::arg("scene"));
}

}  // namespace tspy
