#pragma once
// The sources of a program linked with some of its uniforms as constants.
//
// llvmpipe runs every instruction of a fragment shader for every pixel, both
// sides of a branch and all of a loop's body included, whatever values the
// uniforms have: a feature switched off by a uniform costs as much as one in
// use. Linked with such a uniform as a constant of the value it holds, the
// compiler drops what the value switches off. The program stays the same GL
// program, relinked from these sources (shader_prog_t::fold_uniforms), so
// every uniform not folded must keep its location: each declaration of one is
// given its location explicitly, and a folded one becomes a constant.
//
// Only what is read for certain is rewritten: a declaration on a line of its
// own, `uniform TYPE NAME;` or `uniform TYPE NAME[N];` (no qualifier but
// `uniform`, nothing else on the line but spaces and a trailing // comment).
// The caller checks after linking that every uniform kept its location, and
// links the original sources again when one did not.

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "engine/uniform_converter.h"

namespace TS {

struct folded_uniform_t {
    std::string name;  // without "[0]"
    const char* glsl_type = nullptr;  // float, vec2..4, int or uint
    uniform_call_t call = uniform_call_t::f1;
    // Elements, each element_bytes(call) / 4 words of floats, ints or uints.
    std::vector<std::uint32_t> words;
};

struct located_uniform_t {
    std::string name;  // without "[0]"
    int location = -1;
};

// `source` with the extension for explicit uniform locations after its
// #version line, every declaration of a `located` uniform given its location,
// and every declaration of a `folded` one made a constant of its words (an
// array's elements past the words are zero). Names whose declarations it
// rewrote are added to `declared`. Returns an empty string when the source has
// no #version line to put the extension after.
std::string fold_source(const std::string& source, const std::vector<located_uniform_t>& located,
                        const std::vector<folded_uniform_t>& folded, std::set<std::string>& declared);

// GLSL for one element of `uniform` from `words` (element_bytes(call) / 4 of
// them): `vec3(1.0, 0.5, 2.0)`, `int(3)`. Floats are written with nine
// significant digits, which read back as the same float.
std::string glsl_element(const folded_uniform_t& uniform, const std::uint32_t* words);

// Whether every float among the words is finite (a constant cannot be NaN or infinite).
bool foldable_words(uniform_call_t call, const std::vector<std::uint32_t>& words);

}  // namespace TS
