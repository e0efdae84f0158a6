/*
 * Walks from whichever node is drawn down to the buffer and shader program of its objects,
 * comparing their share groups with the current one. The four enter_draw overloads share enter,
 * which checks first and only then flushes the queue and notes the context, so a check that throws
 * leaves both untouched.
 */
#include "bindings/contexts.h"

#include "engine/buffer.h"
#include "engine/context.h"
#include "engine/frame.h"
#include "engine/object.h"
#include "engine/scene.h"
#include "engine/shader_prog.h"
#include "engine/tessor.h"

namespace tspy {

namespace {

// The plain comparison comes first, so require_own_context is called only for a group that
// differs.
void check(const TS::object_t& object, const TS::gl_group_t* current) {
    if (!TS::same_gl_group(object.get_buffer()->gl_group().get(), current))
        TS::require_own_context(object.get_buffer()->gl_group().get(), "Buffer");
    if (!TS::same_gl_group(object.get_shader_prog()->gl_group().get(), current))
        TS::require_own_context(object.get_shader_prog()->gl_group().get(), "ShaderProg");
}

void check(const TS::scene_t& scene, const TS::gl_group_t* current) {
    if (scene.gl_groups().all_in(current)) return;
    // Objects of several groups: only a share declared after they were added
    // can make them one, so each is looked at.
    for (const auto& object : scene.get_objects()) check(*object, current);
}

void check(const TS::frame_t& frame, const TS::gl_group_t* current) {
    for (const auto& scene : frame.get_scenes()) check(*scene, current);
}

void check(const TS::tessor_t& engine, const TS::gl_group_t* current) {
    for (const auto& frame : engine.get_frames()) check(*frame, current);
}

// The check overloads must stand above this template: their arguments belong to namespace TS, so
// lookup at instantiation would not find later ones here.
template <typename Node>
TS::gl_context_t* enter(const Node& node) {
    TS::gl_context_t* current = TS::current_gl_context().get();
    // No context current: drawing does nothing, as every GL call there.
    if (current == nullptr) return nullptr;
    check(node, TS::group_of(*current).get());
    // Uses the context fetched at the top, so the check, the flush and the returned pointer all
    // concern the same one.
    TS::flush_gl_queue(current);
    TS::note_draw_context(*current);
    return current;
}

}  // namespace

TS::gl_context_t* enter_draw(const TS::object_t& object) { return enter(object); }
TS::gl_context_t* enter_draw(const TS::scene_t& scene) { return enter(scene); }
TS::gl_context_t* enter_draw(const TS::frame_t& frame) { return enter(frame); }
TS::gl_context_t* enter_draw(const TS::tessor_t& engine) { return enter(engine); }

}  // namespace tspy
