/*
 * Registers the Python class `Engine` over the engine's render window, with calls to draw, pick,
 * count GL calls and declare share groups. Calls that change the graph have two halves: the engine
 * changes its own frame list, then the mirror edges between the wrappers are brought into line, so
 * the collector's accounts match the real holders. Context handles cross the boundary as integers,
 * with 0 for none. The version property is defined first and then rebuilt where its docstring
 * would not show.
 */
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>

#include <glm/vec3.hpp>

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "bindings/bindings.h"
#include "bindings/cycles.h"
#include "engine/context.h"
#include "engine/frame.h"
#include "engine/object.h"
#include "engine/scene.h"
#include "engine/tessor.h"

namespace py = pybind11;

namespace tspy {

namespace {

constexpr const char* version_doc = "Version of the build";

// Before 3.12 a subclass of `property` shows its class's `__doc__` (None for
// pybind11's static property) instead of the docstring it was given, which is
// kept in the property's own slot. A subclass that exposes that slot again
// makes the docstring of the class attribute readable.
void keep_version_doc(py::class_<TS::tessor_t>& cls) {
    // Read from the class's `__dict__`, since plain attribute access would run the getter and give
    // the version string instead of the property.
    py::object property = cls.attr("__dict__")["__version__"];
    if (!property.attr("__doc__").is_none()) return;
    const auto property_type = py::reinterpret_borrow<py::object>(reinterpret_cast<PyObject*>(&PyProperty_Type));
    const auto make_type = py::reinterpret_borrow<py::object>(reinterpret_cast<PyObject*>(&PyType_Type));
    py::handle static_property = py::type::handle_of(property);
    py::dict namespace_;
    namespace_["__module__"] = static_property.attr("__module__");
    // The entry in `property`'s own `__dict__` is the descriptor of the docstring slot, not a
    // text, so instances of the new class read their own docstring through it.
    namespace_["__doc__"] = property_type.attr("__dict__")["__doc__"];
    py::object documented = make_type(static_property.attr("__name__"), py::make_tuple(static_property), namespace_);
    // pybind11's metaclass replaces a static property only when the new value is one too;
    // otherwise it calls the old one's setter. Deriving from the static property's type is
    // therefore what makes this assignment work.
    py::setattr(cls, "__version__", documented(property.attr("fget"), py::none(), py::none(), version_doc));
}

}  // namespace

void bind_engine(py::module_& m) {
    // No holder type is named, so pybind11 uses std::unique_ptr, the holder type that
    // collectable_engine() is instantiated for.
    py::class_<TS::tessor_t> cls(m, "Engine", collectable_engine());
    cls
        .def(py::init<>())
        .def("resize", &TS::tessor_t::resize, "Resize render window", py::arg("width"), py::arg("height"))
        .def("redraw", &TS::tessor_t::redraw, "Draw frame")
        .def(
            "add_frame",
            [](TS::tessor_t& engine, const std::shared_ptr<TS::frame_t>& frame) {
                // pybind11 passes None as an empty pointer, which `*frame` below would
                // dereference.
                if (!frame) throw py::type_error("add_frame() needs a Frame, not None");
                engine.add_frame(frame);
                // One edge per call: a frame added twice gets two. Coming second, it records
                // nothing if add_frame() throws.
                mirror_holder_edge(engine, *frame);
            },
            "Add frame to render window", py::arg("frame"))
        .def_property_readonly_static(
            "__version__", [](const py::object&) { return TS::tessor_t::version(); }, version_doc);
    keep_version_doc(cls);

    // Share groups: neither EGL nor GLX tells which contexts share their objects,
    // so the host that made them says so. Contexts are named by the platform's
    // handle (EGLContext or GLXContext) as an integer.
    cls.def_static(
           "current_context",
           [] { return reinterpret_cast<std::uintptr_t>(TS::current_context_handle()); },
           "Handle of the OpenGL context current on this thread (its EGLContext or GLXContext), 0 when none")
        .def_static(
            "share_contexts",
            [](std::uintptr_t context, std::uintptr_t other) {
                if (context == 0 || other == 0)
                    throw py::value_error("share_contexts() needs two context handles, not 0");
                TS::declare_shared_contexts(reinterpret_cast<void*>(context), reinterpret_cast<void*>(other));
            },
            "Declare that two OpenGL contexts, given by handle, share their objects (one was made with the "
            "other as its share context)",
            py::arg("context"), py::arg("other"));

    // Changing the graph and asking what it shows: after the defined surface.
    cls.def(
        "remove_frame",
        [](TS::tessor_t& engine, const TS::frame_t& frame) {
            // The argument is evaluated first, so the engine has let go before any mirror edge is
            // dropped. For a frame added twice the count is 2, and both edges go.
            drop_holder_edges(engine, frame, engine.remove_frame(frame));
        },
        "Take every occurrence of the frame out of the render window; the others keep their order",
        py::arg("frame"));
    cls.def(
        "pick",
        [](TS::tessor_t& engine, unsigned int x, unsigned int y)
            -> std::optional<std::tuple<std::shared_ptr<TS::object_t>, std::shared_ptr<TS::scene_t>, glm::vec3>> {
            TS::picker_t::hit_t hit;
            if (!engine.pick(x, y, hit)) return std::nullopt;
            // The pointers copied here are extra holders until the conversion to Python is done;
            // meanwhile the collector treats these nodes as not closed and reports no callback for
            // them.
            return std::make_tuple(hit.object, hit.scene, hit.point);
        },
        "What is drawn at pixel (x, y) of the last size, (0, 0) at the top left: None, or (object, scene, point) "
        "with the world-space point on the object's surface",
        py::arg("x"), py::arg("y"));
    cls.def(
        "draw_stats",
        [](const TS::tessor_t& engine) {
            const TS::draw_stats_t& stats = engine.draw_stats();
            // The counters are copied, so a dict already returned does not change with later
            // redraws. std::map sorts its keys, so texture_binds comes before vertex_array_binds
            // in the dict.
            return std::map<std::string, std::uint64_t>{{"draw_calls", stats.draw_calls},
                                                        {"program_binds", stats.program_binds},
                                                        {"vertex_array_binds", stats.vertex_array_binds},
                                                        {"texture_binds", stats.texture_binds},
                                                        {"uniform_uploads", stats.uniform_uploads}};
        },
        "The GL calls the last redraw made, counted where the engine makes each: a dict of draw_calls, "
        "program_binds, vertex_array_binds, texture_binds and uniform_uploads (all 0 before the first redraw)");
}

}  // namespace tspy
