#pragma once
// The context check of calls from Python: an object made in one OpenGL context
// (share group) is refused while another is current, and a draw entered from
// Python first deletes what waits in the current context's queue. Other calls
// check with TS::require_own_context (engine/context.h).

#include "engine/context.h"
#include "engine/fwd.h"

namespace tspy {

// Once per draw entered from Python: the current context's queue is deleted,
// and the whole graph under the node is checked against the current context
// before anything is drawn (a scene in one comparison, whatever its objects).
// Returns the context the draw was checked against, null with no context current.
TS::gl_context_t* enter_draw(const TS::object_t& object);
TS::gl_context_t* enter_draw(const TS::scene_t& scene);
TS::gl_context_t* enter_draw(const TS::frame_t& frame);
TS::gl_context_t* enter_draw(const TS::tessor_t& engine);

// The binding of a draw method: enter_draw, then the draw, with the checked
// context known to the work inside it.
template <typename Node, void (Node::*draw)()>
void draw_entry(Node& node) {
    TS::checked_draw_t checked(enter_draw(node));
    (node.*draw)();
}

}  // namespace tspy
