#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "engine/fwd.h"
#include "engine/list_cursors.h"
#include "engine/draw_stats.h"
#include "engine/picker.h"

// Threads, and the state the engine keeps where.
//
// The engine starts no threads, and a draw takes no lock unless it finds names
// waiting to be deleted, or a context other than the one last seen on its
// thread. What it keeps:
// - per process, each shared with care: the GL entry points, loaded once by the
//   first tessor_t constructed with a context current, under a lock, and never
//   written again (gl_loader.h says why one table serves every context); the
//   window system's current-context queries, looked up once under a lock; the
//   record of every context seen and its share group, with each group's queue of
//   GL names waiting to be deleted, under one mutex, with atomic flags that let a
//   draw pass over an empty queue without taking it, and atomic serials; per
//   context record, its attribute limit and the name of its mark query
//   (context.h), set by the thread it is current on;
// - per thread: the draw in progress (the GL state it has set, the context it was
//   checked against, the object whose uniforms callback runs) and the last answer
//   to "which context is current", which an upload keeps for the rest of its own
//   call (context_kept_t);
// - per node, unsynchronised: everything else (a scene's object list and draw
//   records, an object's step and model matrix, a buffer's revision and recorded
//   layouts, a camera's cached matrices, a program's folded uniforms and the
//   shaders it is relinked from, which a draw or an upload may change).
//
// So a C++ host may, from two threads at once: construct tessor_t, each thread
// with its own context current; draw two graphs that share no node (no engine,
// frame, scene, object, buffer, program, camera or controller reachable from
// both), each thread with its own context current; let go of any node on any
// thread (a GL name whose context is not current there waits in its group's
// queue); and declare two contexts shared (declare_shared_contexts) while
// another thread draws: a declaration takes the registry's mutex and joins one
// group to the other through an atomic link, never moving a context's group, so
// a draw on another thread sees the groups either apart or joined, each answer
// right at its moment. tests/cpp/threads_test.cpp does the first three under
// ThreadSanitizer. It may not: call anything on a node while another thread
// calls anything on it or on a node it reaches (a draw reads the revisions that
// setters write; a draw of a shared buffer records layouts in it); make a
// context current on a thread other than the one drawing into it. It must
// serialise such uses with a lock of its own.
//
// From Python all of this holds by construction: every call runs with the
// interpreter lock held (the bindings never release it), so Python threads take
// turns; each thread that draws must still have its own context current.

namespace TS {

// The root of the drawing tree; stands for the host's render window.
class tessor_t {
public:
    // Loads the GL entry points for the current context. Throws
    // shader_program_exception_t when no usable context is current.
    tessor_t();

    void resize(unsigned int width, unsigned int height);
    void redraw();
    void add_frame(const std::shared_ptr<frame_t>& frame);
    // Takes every occurrence of `frame` out, as scene_t::remove_object does objects.
    std::size_t remove_frame(const frame_t& frame);
    const std::vector<std::shared_ptr<frame_t>>& get_frames() const { return frames; }

    // What lies at pixel (x, y), origin top left, of the picture drawn at the
    // size of the last resize (engine/picker.h); false for nothing. Refuses
    // (std::invalid_argument, nothing drawn) a pixel outside that picture, or
    // any before the first resize.
    bool pick(unsigned int x, unsigned int y, picker_t::hit_t& hit);

    // The GL calls the last redraw made (engine/draw_stats.h); all 0 before the first.
    const draw_stats_t& draw_stats() const { return last_stats; }

    // The build's version text ("No version defined" unless the build sets one).
    static const std::string& version();

private:
    std::vector<std::shared_ptr<frame_t>> frames;
    list_cursors_t cursors;
    unsigned int width = 0;
    unsigned int height = 0;
    bool sized = false;
    picker_t picker;
    draw_stats_t last_stats;
};

}  // namespace TS
