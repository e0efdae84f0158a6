#pragma once
// The context check of a draw a caller enters (Engine.redraw(), or draw() on a
// frame, scene or object, from C++ or from Python): an object made in one
// OpenGL context (share group) is refused while another is current, and the
// current context's deletion queue is emptied first. Draws nested in a larger
// one (frames in an engine's redraw, objects in a scene's draw) go through
// draw_with() and are covered by the check of the draw that contains them.

#include "engine/context.h"
#include "engine/fwd.h"

namespace TS {

// Checks the whole graph under the node against the current context (a scene
// in one comparison, whatever its objects) before anything is drawn, deletes
// what waits in the current context's queue and returns the context checked
// against, null with no context current. The caller keeps that context known to
// the work inside the draw with a checked_draw_t (engine/context.h).
gl_context_t* enter_draw(const object_t& object);
gl_context_t* enter_draw(const scene_t& scene);
gl_context_t* enter_draw(const frame_t& frame);
gl_context_t* enter_draw(const tessor_t& engine);

}  // namespace TS
