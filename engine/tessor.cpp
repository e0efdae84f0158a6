#include "engine/tessor.h"

#include <cstddef>

#include "engine/draw_entry.h"
#include "engine/frame.h"
#include "engine/gl_loader.h"
#include "engine/gl_state.h"

#ifndef TESSOR_VERSION
#define TESSOR_VERSION "No version defined"
#endif

namespace TS {

namespace {
const std::string version_text = TESSOR_VERSION;
}

tessor_t::tessor_t() : frames() {
    if (!load_gl_entry_points()) throw_gl_not_loaded();
}

void tessor_t::resize(unsigned int width, unsigned int height) {
    for (const auto& frame : frames) frame->resize(width, height);
}

void tessor_t::redraw() {
    const checked_draw_t checked(enter_draw(*this));
    gl_state_t& gl = begin_draw();
    // By index: a callback may add frames while they draw (see scene_t::draw_with).
    for (std::size_t i = 0; i < frames.size(); ++i) frames[i]->draw_with(gl);
    gl.unbind_all();
}

void tessor_t::add_frame(const std::shared_ptr<frame_t>& frame) { frames.push_back(frame); }

const std::string& tessor_t::version() { return version_text; }

}  // namespace TS
