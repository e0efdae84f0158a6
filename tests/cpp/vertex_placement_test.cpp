/*
 * Checks, without a GL context, whether TS::places_by_mvp can tell from GLSL text alone that a
 * vertex shader places its vertices at exactly mvp * vec4(pos, 1). A table pairs shader sources
 * with the expected answer, and one parameterized test runs once per row.
 */
#include <string>

#include <gtest/gtest.h>

#include "engine/vertex_placement.h"

namespace {

// Ends in a newline so that a row can go on with a #define, which must start its own line. It has
// to stay above the table, whose initializers read it in order of definition.
const std::string header = "#version 420\nlayout ( location = 0 ) in vec3 pos;\nuniform mat4 mvp;\n";

struct placement_case {
    const char* name;
    std::string source;
    bool by_mvp;
};

// Spelling and comments must not change the answer, but effects must: a commented-out write to
// gl_Position.x still gives true, while a live += 0.5 after the same assignment gives false.
const placement_case cases[] = {
    {"plain", header + "void main() { gl_Position = mvp * vec4(pos, 1.0); }", true},
    {"spelled_apart", header + "void main()\n{\n  gl_Position=mvp*vec4( pos ,1.0f );// placed\n}", true},
    {"integer_one", header + "out vec3 p;\nvoid main() { p = pos; gl_Position = mvp * vec4(pos, 1); }", true},
    {"commented_second_write", header + "void main() { gl_Position = mvp * vec4(pos, 1.0); /* gl_Position.x = 0.0; */ }",
     true},
    {"moved_after", header + "void main() { gl_Position = mvp * vec4(pos, 1.0); gl_Position.x += 0.5; }", false},
    {"other_position", header + "void main() { gl_Position = mvp * vec4(pos + vec3(1.0), 1.0); }", false},
    {"w_not_one", header + "void main() { gl_Position = mvp * vec4(pos, 2.0); }", false},
    {"no_mvp", "#version 420\nlayout ( location = 0 ) in vec3 pos;\nvoid main() { gl_Position = vec4(pos, 1.0); }", false},
    {"shadowed_pos", header + "void main() { vec3 pos = vec3(0.0); gl_Position = mvp * vec4(pos, 1.0); }", false},
    {"shadowed_mvp", header + "void main() { mat4 a, mvp; gl_Position = mvp * vec4(pos, 1.0); }", false},
    {"parameter", header + "void place(vec3 pos) { gl_Position = mvp * vec4(pos, 1.0); }\nvoid main() { place(pos); }",
     false},
    {"conditional", header + "uniform bool c;\nvoid main() { if (c) gl_Position = mvp * vec4(pos, 1.0); }", false},
    {"macro", header + "#define pos (pos * 2.0)\nvoid main() { gl_Position = mvp * vec4(pos, 1.0); }", false},
    {"out_parameter", header + "void f(out vec4 p) { p = vec4(0.0); }\nvoid main() { gl_Position = mvp * vec4(pos, 1.0); f(gl_Position); }",
     false},
    {"point_size_free", header + "void main() { gl_Position = mvp * vec4(pos, 1.0); gl_PointSize = 4.0; }", true},
};

class VertexPlacement : public ::testing::TestWithParam<placement_case> {};

TEST_P(VertexPlacement, IsReadFromTheSource) { EXPECT_EQ(TS::places_by_mvp(GetParam().source), GetParam().by_mvp); }

// Row names become test name suffixes, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Sources, VertexPlacement, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<placement_case>& info) { return std::string(info.param.name); });

}  // namespace
