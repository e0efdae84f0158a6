/*
 * Checks the rewriting of GLSL source in which known uniforms become constants or get a fixed
 * location. fold_source() takes the source, the uniforms to locate and those to fold, returns the
 * new text and reports the names it rewrote through its last argument. The table of cases runs it
 * against one common set of uniforms, while the remaining tests look at how single values are
 * printed and which words may be folded at all.
 */
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/uniform_folding.h"

namespace {

using TS::folded_uniform_t;
using TS::located_uniform_t;
using TS::uniform_call_t;

// Copies the bits rather than converting the number, because folded values are handed over as raw
// 32-bit words.
std::uint32_t word(float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// GLSL 4.20 has no explicit uniform locations in its core, so the rewritten source has to enable
// them. The string must stay above the cases: globals in one file are initialized in order, and
// the cases are built from it.
const std::string extension = "#extension GL_ARB_explicit_uniform_location : enable\n";

struct folding_case {
    const char* name;
    std::string source;
    std::string folded;  // what fold_source answers
    // Names whose declarations were rewritten, not all those that appear in the source.
    std::set<std::string> declared;
};

// `flip` (int) is folded to 1, `light` (vec4[3]) to two elements (the third zero); `tint` keeps location 4.
const folding_case cases[] = {
    {"plain",
     "#version 420\nuniform int flip;\nuniform vec3 tint;\nvoid main() {}\n",
     "#version 420\n" + extension +
         "const int flip = int(1);\nlayout ( location = 4 ) uniform vec3 tint;\nvoid main() {}\n",
     {"flip", "tint"}},
    {"array_and_spacing",
     "#version 420 core\n  uniform vec4 light [ 3 ] ;  // lights\n",
     "#version 420 core\n" + extension +
         "const vec4 light[3] = vec4[3](vec4(0.5, -2.0, 9.99999968e-21, 0.0), vec4(1.0, 0.0, 3.0, 1.0), "
         "vec4(0.0, 0.0, 0.0, 0.0));\n",
     {"light"}},
    {"other_uniforms_untouched",
     "#version 420\nuniform sampler2D image;\nuniform float gain; uniform int flip;\n",
     "#version 420\n" + extension + "uniform sampler2D image;\nuniform float gain; uniform int flip;\n", {}},
    {"qualified_left",
     "#version 420\nlayout ( location = 2 ) uniform int flip;\nhighp uniform vec3 tint;\nuniform int flip\n;\n",
     "#version 420\n" + extension +
         "layout ( location = 2 ) uniform int flip;\nhighp uniform vec3 tint;\nuniform int flip\n;\n",
     {}},
    {"block_comment",
     "#version 420\n/* a note:\nuniform int flip;\n*/\nuniform vec3 tint; /* here */\nuniform vec3 tint;\n",
     "#version 420\n" + extension + "/* a note:\nuniform int flip;\n*/\nuniform vec3 tint; /* here */\n"
         "layout ( location = 4 ) uniform vec3 tint;\n",
     {"tint"}},
    {"no_version", "uniform int flip;\n", "", {}},
};

class UniformFolding : public ::testing::TestWithParam<folding_case> {};

TEST_P(UniformFolding, RewritesWhatItReadsForCertain) {
    // The uniform gain has a location too, yet its case expects no change, because it shares its
    // line with a second declaration.
    const std::vector<located_uniform_t> located = {{"tint", 4}, {"gain", 7}};
    // The eight words of light make two vec4 elements, while the source declares three; the
    // missing one is expected as zeros.
    const std::vector<folded_uniform_t> folded = {
        {"flip", "int", uniform_call_t::i1, {1u}},
        {"light", "vec4", uniform_call_t::f4,
         {word(0.5f), word(-2.0f), word(1e-20f), word(0.0f), word(1.0f), word(0.0f), word(3.0f), word(1.0f)}},
    };
    std::set<std::string> declared;
    EXPECT_EQ(TS::fold_source(GetParam().source, located, folded, declared), GetParam().folded);
    EXPECT_EQ(declared, GetParam().declared);
}

INSTANTIATE_TEST_SUITE_P(Sources, UniformFolding, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<folding_case>& info) {
                             // GoogleTest builds the test's name from this, so names must be
                             // unique and contain only letters, digits and underscores.
                             return std::string(info.param.name);
                         });

TEST(UniformFolding, ElementsReadBackAsTheSameValues) {
    const float value = 0.1f;
    const std::uint32_t floats[] = {word(value), word(-0.0f), word(16777216.0f)};
    // Nine significant digits identify a float exactly, the sign of zero is kept, and a whole
    // number still gets ".0" so that it stays a float literal. The uniform's own word list is
    // empty: the values come from the second argument.
    EXPECT_EQ(TS::glsl_element({"v", "vec3", uniform_call_t::f3, {}}, floats), "vec3(0.100000001, -0.0, 16777216.0)");
    const std::uint32_t ints[] = {static_cast<std::uint32_t>(-3)};
    EXPECT_EQ(TS::glsl_element({"i", "int", uniform_call_t::i1, {}}, ints), "int(-3)");
    // The same word as the int above, read unsigned: 2^32 - 3 = 4294967293.
    EXPECT_EQ(TS::glsl_element({"u", "uint", uniform_call_t::ui1, {}}, ints), "uint(4294967293u)");
}

TEST(UniformFolding, OnlyFiniteFloatsFold) {
    EXPECT_TRUE(TS::foldable_words(uniform_call_t::f2, {word(1.0f), word(-1e30f)}));
    // One NaN is enough to refuse the whole list. The next line does the same for infinity.
    EXPECT_FALSE(TS::foldable_words(uniform_call_t::f2, {word(1.0f), 0x7fc00000u}));
    EXPECT_FALSE(TS::foldable_words(uniform_call_t::f1, {0x7f800000u}));
    // The NaN word from above is an ordinary number when read as an int, so it may be folded.
    EXPECT_TRUE(TS::foldable_words(uniform_call_t::i1, {0x7fc00000u}));
}

}  // namespace
