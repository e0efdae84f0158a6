#pragma once
// Whether a vertex shader puts every vertex where the engine's "mvp" puts the
// buffer's position, read from its source: its one write of gl_Position is the
// statement `gl_Position = mvp * vec4(pos, 1.0);` (spaces, comments and the
// spelling of the 1 free), `uniform mat4 mvp;` and `in vec3 pos;` (after
// layout qualifiers) are globals declared once and never again in any scope,
// every other mention of either is a use, and no preprocessor directive but
// #version and #extension can rename anything. Then the fragments of a
// triangle lie inside the screen box of its corners' positions, which is what
// lets weighted transparency work in that box alone (engine/transparency_pass.h).
// Any other source is refused, however equivalent: the test reads, never guesses.

#include <string>

namespace TS {

bool places_by_mvp(const std::string& vertex_source);

}  // namespace TS
