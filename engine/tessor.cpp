/*
 * Drives the drawing tree from its root: a redraw passes one GL state through the frames in list
 * order, then unbinds and records the GL calls made. The size given to the frames is also kept
 * here to bound picking. Redraw and removal share the cursors, so the list may change mid-draw.
 */
#include "engine/tessor.h"

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>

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

void tessor_t::resize(unsigned int new_width, unsigned int new_height) {
    width = new_width;
    height = new_height;
    sized = true;
    // Reaches only frames already in the list; add_frame() passes no size on.
    for (const auto& frame : frames) frame->resize(new_width, new_height);
}

void tessor_t::redraw() {
    const checked_draw_t checked(enter_draw(*this));
    // The thread's counts run on across redraws, so this copy is subtracted at the end: 100 before
    // and 130 after gives 30.
    const draw_stats_t before = thread_draw_stats();
    // The counts of a redraw that throws are those it made until then.
    struct keep_counts_t {
        draw_stats_t& into;
        const draw_stats_t& before;
        ~keep_counts_t() { into = thread_draw_stats().since(before); }
    } keep_counts{last_stats, before};
    gl_state_t& gl = begin_draw();
    // By index: a callback may add or remove frames while they draw (see
    // scene_t::draw_with), and the frame drawing is kept until it is done.
    for (list_cursors_t::cursor_t cursor(cursors); cursor.at < frames.size(); ++cursor.at) {
        // The size is read anew each round, so a frame appended by a callback still draws in this
        // redraw.
        const std::shared_ptr<frame_t> frame = frames[cursor.at];
        frame->draw_with(gl);
    }
    gl.unbind_all();
}

void tessor_t::add_frame(const std::shared_ptr<frame_t>& frame) { frames.push_back(frame); }

std::size_t tessor_t::remove_frame(const frame_t& frame) {
    const auto taken = cursors.remove_all(frames, &frame, [](std::size_t) {});
    if (taken.empty()) throw std::invalid_argument("remove_frame(): the frame is not in the engine");
    // A frame added twice gives 2.
    return taken.size();
}

bool tessor_t::pick(unsigned int x, unsigned int y, picker_t::hit_t& hit) {
    if (!sized) throw std::invalid_argument("pick(): the engine has no size yet: call resize() first");
    // Pixels count from 0: at width 800, x = 799 passes and 800 is refused.
    if (x >= width || y >= height)
        throw std::invalid_argument("pick(): pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                                    ") is outside the picture of " + std::to_string(width) + " x " +
                                    std::to_string(height));
    return picker.pick(*this, width, height, x, y, hit);
}

const std::string& tessor_t::version() { return version_text; }

}  // namespace TS
