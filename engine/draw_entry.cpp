#include "engine/draw_entry.h"

#include "engine/buffer.h"
#include "engine/context.h"
#include "engine/frame.h"
#include "engine/object.h"
#include "engine/scene.h"
#include "engine/shader_prog.h"
#include "engine/tessor.h"

namespace TS {

namespace {

void check(const object_t& object, const gl_group_t* current) {
    if (!same_gl_group(object.get_buffer()->gl_group().get(), current))
        require_own_context(object.get_buffer()->gl_group().get(), "Buffer");
    if (!same_gl_group(object.get_shader_prog()->gl_group().get(), current))
        require_own_context(object.get_shader_prog()->gl_group().get(), "ShaderProg");
}

void check(const scene_t& scene, const gl_group_t* current) {
    if (scene.gl_groups().all_in(current)) return;
    // Objects of several groups: only a share declared after they were added
    // can make them one, so each is looked at.
    for (const auto& object : scene.get_objects()) check(*object, current);
}

void check(const frame_t& frame, const gl_group_t* current) {
    for (const auto& scene : frame.get_scenes()) check(*scene, current);
}

void check(const tessor_t& engine, const gl_group_t* current) {
    for (const auto& frame : engine.get_frames()) check(*frame, current);
}

template <typename Node>
gl_context_t* enter(const Node& node) {
    gl_context_t* current = current_gl_context().get();
    // No context current: drawing does nothing, as every GL call there.
    if (current == nullptr) return nullptr;
    check(node, group_of(*current).get());
    flush_gl_queue(current);
    return current;
}

}  // namespace

gl_context_t* enter_draw(const object_t& object) { return enter(object); }
gl_context_t* enter_draw(const scene_t& scene) { return enter(scene); }
gl_context_t* enter_draw(const frame_t& frame) { return enter(frame); }
gl_context_t* enter_draw(const tessor_t& engine) { return enter(engine); }

}  // namespace TS
