/*
 * Exposes the engine's scene_t to Python as `Scene`, which holds objects and a camera and draws
 * them. Arguments are checked or converted here, then handed to the engine. Adding and removing
 * objects take a second step after the engine's own, which updates the holder edges of
 * bindings/cycles.h to follow the scene's contents. Model matrices arrive as one batch matched to
 * objects by order of adding, so earlier add and remove calls decide which matrix goes to which
 * object.
 */
#include <memory>
#include <string>
#include <vector>

#include <pybind11/pybind11.h>

#include "bindings/arrays.h"
#include "bindings/bindings.h"
#include "bindings/cycles.h"
#include "engine/camera.h"
#include "engine/object.h"
#include "engine/scene.h"

namespace py = pybind11;

namespace tspy {

void bind_scene(py::module_& m) {
    py::class_<TS::scene_t, std::shared_ptr<TS::scene_t>>(m, "Scene", collectable_scene())
        .def(py::init<>())
        .def(
            "add_object",
            [](TS::scene_t& scene, const std::shared_ptr<TS::object_t>& object) {
                // None arrives as a null pointer, and the edge call below dereferences it.
                if (!object) throw py::type_error("add_object() needs an Object, not None");
                scene.add_object(object);
                // Runs after the engine's add, so an exception there leaves no edge for an object
                // that was not added. It runs once per add, repeats included.
                mirror_holder_edge(scene, *object);
            },
            "Add object to scene", py::arg("object"))
        .def("draw", &TS::scene_t::draw, "Draw scene")
        .def(
            "set_camera",
            [](TS::scene_t& scene, const std::shared_ptr<TS::camera_t>& camera) {
                // Refusing null means Python can replace the camera but not clear it.
                if (!camera) throw py::type_error("set_camera() needs a Camera, not None");
                scene.set_camera(camera);
            },
            "Set camera for scene", py::arg("camera"))
        .def("get_camera", &TS::scene_t::get_camera, "Get scene camera")
        .def(
            "set_model_matrices",
            [](TS::scene_t& scene, const array_arg& matrices) {
                // Built once: this runs every picture for a moving scene.
                static const std::string what = "set_model_matrices()";
                // Kept from call to call: a scene moved every picture would otherwise
                // map and fault in fresh pages for the converted matrices each time.
                // A rare huge batch does not keep its memory.
                thread_local std::vector<glm::mat4> rows;
                // The destructor runs on return and on a throw alike. The limit is 65536 matrices
                // of 64 bytes, 4 MiB per thread: that capacity is kept, anything larger is freed.
                // Swapping with an empty vector releases the memory, which clear() would not.
                struct trim {
                    ~trim() {
                        if (rows.capacity() > (std::size_t{1} << 16)) std::vector<glm::mat4>().swap(rows);
                    }
                } trim_after;
                // `rows` still holds the last call's matrices here, so this must set its size as
                // well as its contents: the size goes to the engine as the matrix count.
                read_mat4_stack(matrices, what, rows);
                scene.set_model_matrices(rows.data(), rows.size());
            },
            "Set the model matrices of the scene's objects, in the order they were added, from an (N, 4, 4) float "
            "array of one matrix per object (m[i, row, col])",
            py::arg("matrices"))
        .def(
            "remove_object",
            [](TS::scene_t& scene, const TS::object_t& object) {
                // The engine's removal is an argument, so it finishes before the edges are
                // dropped, and its result tells how to drop them. pybind11 itself refuses None for
                // a reference parameter.
                drop_holder_edges(scene, object, scene.remove_object(object));
            },
            "Take every occurrence of the object out of the scene; the others keep their order",
            py::arg("object"))
        .def(
            "set_transparency",
            [](TS::scene_t& scene, const std::string& method) {
                // The match is exact, case included; another word raises before the scene changes.
                if (method == "sorted")
                    scene.set_transparency(TS::scene_t::transparency_t::sorted);
                else if (method == "weighted")
                    scene.set_transparency(TS::scene_t::transparency_t::weighted);
                else
                    throw py::value_error("transparency method must be \"sorted\" or \"weighted\", not " +
                                          py::repr(py::str(method)).cast<std::string>());
            },
            "Set how blended objects are drawn: \"sorted\" (back to front, the default) or \"weighted\" "
            "(weighted blended order-independent transparency)",
            py::arg("method"))
        .def(
            "transparency",
            [](const TS::scene_t& scene) {
                // Every value but weighted reads as "sorted", so a further method would need its
                // own branch here and in the setter.
                return scene.transparency() == TS::scene_t::transparency_t::weighted ? "weighted" : "sorted";
            },
            "How blended objects are drawn: \"sorted\" or \"weighted\"");
}

}  // namespace tspy
