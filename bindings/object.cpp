/*
 * Exposes the engine's object_t to Python as `Object`, with its constructors, drawing, uniforms
 * callback and per-object settings. Methods whose types pybind11 can convert bind straight to
 * engine members; the lambdas stand where a value needs a check or conversion first, and the
 * engine setter runs only once that has succeeded. Culling and blending words go through one table
 * type that maps both ways between names and enum values. The texture class is looked up in
 * pybind11's registry at call time, because another module binds it.
 */
#include <cstddef>
#include <memory>
#include <string>

#include <pybind11/pybind11.h>

#include "bindings/arrays.h"
#include "bindings/bindings.h"
#include "bindings/conversions.h"
#include "bindings/cycles.h"
#include "bindings/pybind_internals.h"
#include "bindings/uniform_values.h"
#include "engine/buffer.h"
#include "engine/object.h"
#include "engine/shader_prog.h"
#include "engine/texture.h"

namespace py = pybind11;

namespace tspy {

namespace {
// The Texture type is registered by tessor._native, which links the same
// engine library; a value can only be one once that module is loaded.
std::shared_ptr<TS::texture_t> texture_argument(const py::object& texture) {
    // Looked up on each call and not kept, so a module loaded later is noticed by the next call.
    PyTypeObject* const registered = internals::registered_type(typeid(TS::texture_t));
    // The null test comes first because isinstance() needs a class to test against. None gets this
    // far as an ordinary py::object and is refused here, with "not NoneType" in the message.
    if (registered == nullptr || !py::isinstance(texture, py::handle(reinterpret_cast<PyObject*>(registered))))
        throw py::type_error("set_texture() needs a tessor.Texture, not " +
                             std::string(py::str(py::type::of(texture).attr("__name__"))));
    return texture.cast<std::shared_ptr<TS::texture_t>>();
}
// A setting Python names by a word: the names in order of the engine's values.
template <typename Value, std::size_t N>
struct named_values_t {
    // A reference, so the array must outlive this struct. N is part of the type: an array of
    // another length does not compile.
    const char* const (&names)[N];

    // Compares case-sensitively and turns the index of the match into the enum value: "front" in
    // culling_names is found at i = 2 and gives static_cast<culling_t>(2). `what` and `argument`
    // serve only the error text.
    Value value(const std::string& name, const char* what, const char* argument) const {
        for (std::size_t i = 0; i < N; ++i)
            if (name == names[i]) return static_cast<Value>(i);
        std::string choices;
        // The separator goes before each name: nothing before the first, " or " before the last, a
        // comma otherwise. Three names read "none", "back" or "front".
        for (std::size_t i = 0; i < N; ++i)
            choices += std::string(i == 0 ? "" : i + 1 == N ? " or " : ", ") + "\"" + names[i] + "\"";
        // repr() quotes and escapes the caller's text, so an empty string still shows up in the
        // message.
        throw py::value_error(std::string(what) + ": " + argument + " must be " + choices + ", not " +
                              std::string(py::repr(py::str(name))));
    }
    // The inverse of value(). It does not check the range, so `value` must lie below N.
    const char* name(Value value) const { return names[static_cast<std::size_t>(value)]; }
};

// Position is meaning here: moving or inserting a word changes which engine value it selects, in
// both directions.
const char* const culling_names[] = {"none", "back", "front"};
constexpr named_values_t<TS::culling_t, 3> cullings{culling_names};
const char* const blending_names[] = {"opaque", "blend", "add"};
constexpr named_values_t<TS::blending_t, 3> blendings{blending_names};
}  // namespace

void bind_object(py::module_& m) {
    using TS::object_t;
    // The shared_ptr holder matches the make_shared calls below, so the Python wrapper and C++
    // owners share one reference count.
    py::class_<object_t, std::shared_ptr<object_t>> object(m, "Object", collectable_object());
    object
        .def(py::init([](const std::shared_ptr<TS::buffer_t>& buffer) {
            // pybind11 passes None as a null shared_ptr instead of refusing it, so it has to be
            // stopped before the engine's constructor runs.
            if (!buffer) throw py::type_error("Object() needs a Buffer, not None");
            return std::make_shared<object_t>(buffer);
        }))
        .def(py::init([](const std::shared_ptr<TS::buffer_t>& buffer,
                         const std::shared_ptr<TS::shader_prog_t>& shader_prog) {
            if (!buffer) throw py::type_error("Object() needs a Buffer, not None");
            // Leaving the program out selects the one-argument constructor above; an explicit None
            // lands here and is an error.
            if (!shader_prog) throw py::type_error("Object() needs a ShaderProg, not None");
            return std::make_shared<object_t>(buffer, shader_prog);
        }))
        .def("draw", &object_t::draw, "Draw object")
        // Setter before getter: overloads are tried, and listed in the docstring, in this order.
        .def("set_uniforms_callback", &object_t::set_uniforms_callback, "Set callback for uniform definition",
             py::arg("uniform_callback"))
        .def("set_uniforms_callback", &object_t::get_uniforms_callback, "Get callback for uniform definition");

    // Nested in the class and without export_values(), so Python spells a value
    // Object.DrawingStyle.DS_lines.
    py::enum_<object_t::drawing_style_t>(object, "DrawingStyle")
        .value("DS_points", object_t::DS_points)
        .value("DS_lines", object_t::DS_lines)
        .value("DS_triangles", object_t::DS_triangles);

    // Defined after the enum, so that pybind11 can write the enum's Python name into this
    // signature.
    object.def("set_drawing_style", &object_t::set_drawing_style, "Set object drawing style",
               py::arg("drawing_style"));

    object
        .def(
            "set_model_matrix",
            [](object_t& self, const mat4_arg& matrix) { self.set_model_matrix(matrix.matrix("set_model_matrix()")); },
            "Set the object's model matrix (a Mat4 or a (4, 4) float array, m[row, col]), which the scene's "
            "default callback applies before the camera's",
            py::arg("matrix"))
        .def("model_matrix", &object_t::get_model_matrix, "Get the object's model matrix")
        .def("buffer", &object_t::get_buffer, "Get the object's vertex buffer")
        .def("shader_prog", &object_t::get_shader_prog, "Get the object's shader program")
        .def("set_visible", &object_t::set_visible,
             "Show or hide the object: a hidden object keeps its place and is skipped by every draw, its callback "
             "included",
             py::arg("flag"))
        .def("visible", &object_t::visible, "Whether the object is drawn")
        .def(
            "set_uniform",
            [](object_t& self, const std::string& name, const py::object& value) {
                // The value is recorded against the object's own program before it is stored; if
                // recording throws, set_uniform_value() is not reached.
                self.set_uniform_value(record_uniform_value(*self.get_shader_prog(), name, value));
            },
            "Give the object its own value of a uniform of its program (any value UniformVariable.set takes), "
            "uploaded before each of its draws, after the scene's \"mvp\" and before its callback",
            py::arg("name"), py::arg("value"))
        .def(
            "set_texture",
            [](object_t& self, const std::string& sampler_name, const py::object& texture) {
                // Taking a plain py::object keeps this signature independent of the module that
                // binds Texture, and leaves the type error to texture_argument().
                self.set_texture(sampler_name, texture_argument(texture));
            },
            "Bind a tessor.Texture to the program's sampler2D uniform `sampler_name` for every draw of the "
            "object (the engine picks the texture unit); several samplers may each have one",
            py::arg("sampler_name"), py::arg("texture"))
        .def(
            "set_culling",
            [](object_t& self, const std::string& face) {
                // The two literals build the message: "side" raises 'set_culling(): face must be
                // "none", "back" or "front", not 'side''.
                self.set_culling(cullings.value(face, "set_culling()", "face"));
            },
            "Cull the object's triangles by the face they show: \"none\" (the default: the host's culling), "
            "\"back\" or \"front\"; counter-clockwise is the front",
            py::arg("face"))
        .def(
            "culling", [](const object_t& self) { return cullings.name(self.culling()); },
            "Which faces of the object's triangles are culled: \"none\", \"back\" or \"front\"")
        .def(
            "set_blending",
            [](object_t& self, const std::string& mode) {
                // "add" is at index 2 and becomes that engine value; "Blend" matches nothing and
                // raises ValueError with the mode unchanged.
                self.set_blending(blendings.value(mode, "set_blending()", "mode"));
            },
            "How the object's colours meet what is drawn already: \"opaque\" (the default), \"blend\" (colour "
            "times alpha plus what is behind times one minus alpha) or \"add\" (colour times alpha plus what is "
            "behind); blended objects test depth without writing it and are drawn after the opaque ones of their "
            "render order, back to front",
            py::arg("mode"))
        .def(
            "blending", [](const object_t& self) { return blendings.name(self.blending()); },
            "How the object's colours meet what is drawn already: \"opaque\", \"blend\" or \"add\"")
        .def("set_render_order", &object_t::set_render_order,
             "Set the object's render order (an int, 0 by default): a scene draws lower render orders first",
             py::arg("order"))
        .def("render_order", &object_t::render_order, "Get the object's render order");
}

}  // namespace tspy
