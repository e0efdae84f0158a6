#pragma once
// How the values of each GL type of uniform go to GL: one converter per GL
// type, which uniform_variable_t chooses from its type at discovery, and the
// checked upload a setter answers (engine/uniform_value.h tells the whole way).

#include <cstddef>
#include <cstdint>

namespace TS {

// The GL upload of one kind of value: glUniform* of one kind, or a block's
// store; `none` only in a converter, for a GL type no setter takes.
enum class uniform_call_t : std::uint8_t { f1, f2, f3, f4, i1, ui1, m2, m3, m4, block, none };

// Bytes per element of each call (a block counts bytes).
std::size_t element_bytes(uniform_call_t call) noexcept;
// 32-bit words per element of each call (0 for a block).
inline std::size_t element_words(uniform_call_t call) noexcept { return element_bytes(call) / 4; }

// How the values of one GL type go to GL.
struct uniform_converter_t {
    unsigned int gl_type;
    // The name of the type in GLSL, for messages; null for a type the table
    // does not know.
    const char* glsl_name;
    uniform_call_t call;
    // Whether it takes several elements in one call (a sampler takes one unit).
    bool arrays;
    // Whether values given as `given` (one element or several) are this type's.
    bool takes(uniform_call_t given, bool single) const noexcept {
        return call != uniform_call_t::none && given == call && (single || arrays);
    }
};

// The converter of `gl_type`: one entry per GL type the setters take, and one
// that takes nothing for every other type.
const uniform_converter_t& uniform_converter(unsigned int gl_type) noexcept;

// What a setter uploads: `count` elements (bytes for a block) of `call`'s kind
// at `data`, which stays the setter's; nothing at all for a disabled variable.
struct uniform_data_t {
    uniform_call_t call = uniform_call_t::none;
    const void* data = nullptr;
    std::size_t count = 0;
    bool nothing() const noexcept { return call == uniform_call_t::none; }
};

}  // namespace TS
