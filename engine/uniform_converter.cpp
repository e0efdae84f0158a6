/*
 * Ties GL uniform types to the kind of upload their values take, and those kinds to element sizes.
 * The table lives in static storage, so the reference a variable takes at discovery stays valid
 * for its whole life.
 */
#include "engine/uniform_converter.h"

#include <glad/gl.h>

namespace TS {

std::size_t element_bytes(uniform_call_t call) noexcept {
    using call_t = uniform_call_t;
    switch (call) {
        case call_t::f1: case call_t::i1: case call_t::ui1: return 4;
        case call_t::f2: return 8;
        case call_t::f3: return 12;
        case call_t::f4: case call_t::m2: return 16;
        // Nine packed floats, 9 * 4 = 36, with no padding between columns.
        case call_t::m3: return 36;
        case call_t::m4: return 64;
        case call_t::block: return 1;
        case call_t::none: return 0;
    }
    return 0;
}

const uniform_converter_t& uniform_converter(unsigned int gl_type) noexcept {
    using call_t = uniform_call_t;
    // Samplers share i1 with int but have arrays false, so one texture unit passes takes() and a
    // list of them does not.
    static const uniform_converter_t table[] = {
        {GL_FLOAT, "float", call_t::f1, true},
        {GL_FLOAT_VEC2, "vec2", call_t::f2, true},
        {GL_FLOAT_VEC3, "vec3", call_t::f3, true},
        {GL_FLOAT_VEC4, "vec4", call_t::f4, true},
        {GL_INT, "int", call_t::i1, true},
        {GL_UNSIGNED_INT, "uint", call_t::ui1, true},
        {GL_FLOAT_MAT2, "mat2", call_t::m2, true},
        {GL_FLOAT_MAT3, "mat3", call_t::m3, true},
        {GL_FLOAT_MAT4, "mat4", call_t::m4, true},
        {GL_SAMPLER_2D, "sampler2D", call_t::i1, false},
        {GL_SAMPLER_CUBE, "samplerCube", call_t::i1, false},
    };
    for (const uniform_converter_t& converter : table)
        if (converter.gl_type == gl_type) return converter;
    // An unlisted type is no error here: call none makes takes() false, so the setter refuses it.
    static const uniform_converter_t takes_nothing = {0, nullptr, call_t::none, false};
    return takes_nothing;
}

}  // namespace TS
