/*
 * Turns numpy arrays into engine textures and lets Python choose which uniforms of a program are
 * linked as constants. A new texture and a replacement image take similar paths: the object is
 * checked to be an array of two or three dimensions, its item type is matched to uint8 or float32,
 * and a template for that type obtains gap-free rows and hands them to the engine. A replacement
 * must also agree with the existing texture in channels and item type. The uniform functions check
 * for None and leave the rest to the program.
 */
#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <string>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <pybind11/stl.h>

#include "bindings/shape_text.h"
#include "engine/shader_prog.h"
#include "engine/texture.h"

// The compiled part of the tessor package. It links the same engine library as
// tspy, so the engine's state is shared with it, and classes registered here
// and in tspy are known to both through pybind11's registry: tspy's
// Object.set_texture takes the Texture registered here.

namespace py = pybind11;

namespace {

using TS::texture_t;

texture_t::filter_t filter_named(const std::string& name) {
    if (name == "linear") return texture_t::filter_t::linear;
    if (name == "nearest") return texture_t::filter_t::nearest;
    throw py::value_error("Texture(): filter must be 'linear' or 'nearest', got '" + name + "'");
}

texture_t::wrap_t wrap_named(const std::string& name) {
    if (name == "repeat") return texture_t::wrap_t::repeat;
    if (name == "clamp") return texture_t::wrap_t::clamp;
    if (name == "mirror") return texture_t::wrap_t::mirror;
    throw py::value_error("Texture(): wrap must be 'repeat', 'clamp' or 'mirror', got '" + name + "'");
}

std::string shape_text(const py::array& image) {
    return tspy::shape_text(image.shape(), static_cast<std::size_t>(image.ndim()));
}

// Clamps instead of letting the cast wrap: a dimension of 4294967297 would typically become 1 and
// pass for a tiny image, whereas here it becomes INT_MAX.
int dimension(py::ssize_t size) { return static_cast<int>(std::min<py::ssize_t>(size, INT_MAX)); }

// `Item` and `item` name the same type twice, once for numpy's conversion and once for the engine,
// and the caller must keep them in step.
template <typename Item>
std::shared_ptr<texture_t> upload(const py::array& image, texture_t::item_t item, const texture_t::options_t& options) {
    // Rows one after the other with no gaps, in the machine's byte order: a copy only where the array is not.
    const auto items = py::array_t<Item, py::array::c_style>::ensure(image);
    if (!items) throw py::error_already_set();
    // numpy puts rows first: shape (480, 640, 3) gives height 480, width 640 and 3 channels, and
    // shape (480, 640) gives one channel.
    const int height = dimension(image.shape(0));
    const int width = dimension(image.shape(1));
    const int channels = image.ndim() == 3 ? dimension(image.shape(2)) : 1;
    // The range of the channel count is not tested in this function or its caller, only the number
    // of dimensions; the count goes to check() before a texture is constructed.
    texture_t::check(width, height, channels, item, options);
    // `items` may be a temporary copy, so the pointer from data() is good only until this function
    // returns.
    return std::make_shared<texture_t>(items.data(), width, height, channels, item, options);
}

// The image of a call, checked as Texture() checks it: a numpy array of shape (H, W) or (H, W, C).
py::array image_of(const py::object& source, const char* function) {
    // Must come before the reinterpret_borrow below, which checks nothing and would treat any
    // object as an array.
    if (!py::isinstance<py::array>(source))
        throw py::type_error(std::string(function) + " needs a numpy array of uint8 or float32, not " +
                             std::string(py::str(py::type::of(source).attr("__name__"))));
    const auto image = py::reinterpret_borrow<py::array>(source);
    // Later code reads shape(0) and shape(1) unconditionally, and shape(2) whenever there are
    // three dimensions, so other ranks have to stop here.
    if (image.ndim() != 2 && image.ndim() != 3)
        throw py::value_error(std::string(function) +
                              ": the image must have shape (H, W) or (H, W, C) with C = 1..4, got " +
                              shape_text(image));
    return image;
}

// Kind and size are both needed: uint16 is also of kind 'u' and float64 of kind 'f'. Such arrays
// are refused, not narrowed. Byte order is not looked at, since the later conversion to array_t
// yields native order.
texture_t::item_t item_of(const py::array& image, const char* function) {
    const py::dtype dtype = image.dtype();
    if (dtype.kind() == 'u' && dtype.itemsize() == 1) return texture_t::item_t::u8;
    if (dtype.kind() == 'f' && dtype.itemsize() == 4) return texture_t::item_t::f32;
    throw py::type_error(std::string(function) + ": the image must be uint8 or float32, got " +
                         std::string(py::str(dtype)));
}

template <typename Item>
void replace_with(texture_t& texture, const py::array& image) {
    const auto items = py::array_t<Item, py::array::c_style>::ensure(image);
    if (!items) throw py::error_already_set();
    // Width goes first, so the shape indices are swapped. No channel count or item type is passed;
    // replace_image() has compared both by now.
    texture.replace(items.data(), dimension(image.shape(1)), dimension(image.shape(0)));
}

void replace_image(texture_t& texture, const py::object& source) {
    const py::array image = image_of(source, "Texture.replace()");
    const texture_t::item_t item = item_of(image, "Texture.replace()");
    const int channels = image.ndim() == 3 ? dimension(image.shape(2)) : 1;
    // The size may change but not the layout, because replace() is told only width and height. A
    // 4x4 RGBA texture takes 64 items, while a (4, 4, 3) array holds 48. Shapes (H, W) and (H, W,
    // 1) both count as one channel.
    if (channels != texture.channels() || item != texture.item())
        throw py::value_error("Texture.replace(): the image must have the texture's " +
                              std::to_string(texture.channels()) + " channel(s) of " +
                              (texture.item() == texture_t::item_t::u8 ? "uint8" : "float32") + ", got shape " +
                              shape_text(image) + " of " + std::string(py::str(image.dtype())));
    if (item == texture_t::item_t::u8)
        replace_with<std::uint8_t>(texture, image);
    else
        replace_with<float>(texture, image);
}

// Factory behind the Python constructor. It returns the std::shared_ptr that becomes the wrapper's
// holder, so objects given the texture can share ownership with Python.
std::shared_ptr<texture_t> make_texture(const py::object& source, const std::string& filter, const std::string& wrap,
                                        bool mipmaps, bool srgb) {
    if (!py::isinstance<py::array>(source))
        throw py::type_error("Texture() needs a numpy array of uint8 or float32, not " +
                             std::string(py::str(py::type::of(source).attr("__name__"))));
    const auto image = py::reinterpret_borrow<py::array>(source);
    texture_t::options_t options;
    // The names are resolved before shape and item type are looked at, so a call wrong in several
    // ways reports the filter first, then the wrap.
    options.filter = filter_named(filter);
    options.wrap = wrap_named(wrap);
    options.mipmaps = mipmaps;
    options.srgb = srgb;
    if (image.ndim() != 2 && image.ndim() != 3)
        throw py::value_error("Texture(): the image must have shape (H, W) or (H, W, C) with C = 1..4, got " +
                              shape_text(image));
    const py::dtype dtype = image.dtype();
    const char kind = dtype.kind();
    if (kind == 'u' && dtype.itemsize() == 1) return upload<std::uint8_t>(image, texture_t::item_t::u8, options);
    if (kind == 'f' && dtype.itemsize() == 4) return upload<float>(image, texture_t::item_t::f32, options);
    throw py::type_error("Texture(): the image must be uint8 or float32, got " + std::string(py::str(dtype)));
}

}  // namespace

PYBIND11_MODULE(_native, m) {
    m.doc() = "Compiled parts of the tessor package, on the engine that tspy uses";
    // `mipmaps` and `srgb` are marked noconvert, so an integer such as 1 raises TypeError instead
    // of being read as True. The options are keyword-only.
    py::class_<texture_t, std::shared_ptr<texture_t>>(
        m, "Texture",
        "A 2D texture in the current OpenGL context, uploaded once from an (H, W) or (H, W, C) uint8 or "
        "float32 array (C = 1..4: grey, grey and alpha, RGB, RGBA). The first row is the top of the image, "
        "as in read_pixels: it lands at texture coordinate v = 1, the last row at v = 0. Give it to an "
        "object's sampler2D uniform with Object.set_texture.")
        .def(py::init(&make_texture), py::arg("image"), py::kw_only(), py::arg("filter") = "linear",
             py::arg("wrap") = "repeat", py::arg("mipmaps").noconvert() = true, py::arg("srgb").noconvert() = false)
        .def_property_readonly("width", &texture_t::width, "Texels across")
        .def_property_readonly("height", &texture_t::height, "Texels down")
        .def_property_readonly("channels", &texture_t::channels, "Channels per texel, 1..4")
        .def("replace", &replace_image,
             "Give the texture a new image, of any size, with its channels and item type; every object that "
             "has the texture draws the new one",
             py::arg("image"));
    m.def(
        "fold_uniforms",
        [](const std::shared_ptr<TS::shader_prog_t>& program, const std::vector<std::string>& names) {
            // None arrives as an empty pointer, so it is refused before the call through it.
            if (!program) throw py::type_error("fold_uniforms() needs a tspy.ShaderProg, not None");
            program->fold_uniforms(names);
        },
        "Let the engine link `program` with these uniforms as constants of the values they hold at its next "
        "draw, and link it again with a uniform live once another value is uploaded to it. Raises ValueError, "
        "changing nothing, for a name that is not a float, vec2, vec3, vec4, int or uint uniform of the program, "
        "for one the engine gives every object, or for a program with uniform blocks.",
        py::arg("program"), py::arg("names"));
    m.def(
        "folded_uniforms",
        [](const std::shared_ptr<TS::shader_prog_t>& program) {
            if (!program) throw py::type_error("folded_uniforms() needs a tspy.ShaderProg, not None");
            return program->folded_uniforms();
        },
        "The uniforms `program` has as constants as it is linked now, by name (an array as 'name[0]')",
        py::arg("program"));
    m.attr("__all__") = py::make_tuple("Texture", "fold_uniforms", "folded_uniforms");
}
