/*
 * Makes the GL calls behind gl_state_t's inline checks, which call a setter here only when the
 * wanted value differs from the recorded one. Each setter changes GL and then its record, so the
 * two stay in step. A draw starts with begin_draw(), which empties the record, and ends with
 * unbind_all(). The switches for culling, blending and point sizes also save the host's settings
 * at their first change, and restore_host() puts them back through the same setters.
 */
#include "engine/gl_state.h"

#include <glad/gl.h>

#include "engine/draw_stats.h"

namespace TS {

// One set of counters per thread, so counting needs no lock.
draw_stats_t& thread_draw_stats() noexcept {
    thread_local draw_stats_t counts;
    return counts;
}

gl_state_t& begin_draw() {
    thread_local gl_state_t state;
    // Must precede restore_host(): it marks touched switches as unknown, so the restoring calls
    // differ from the record and really reach GL.
    state.forget();
    // Switches a throwing draw left set (depth writes off would keep a frame's clear from the depth buffer).
    state.restore_host();
    return state;
}

void gl_state_t::set_program(unsigned int program_id) {
    glUseProgram(program_id);
    ++thread_draw_stats().program_binds;
    program = program_id;
    bound_anything = true;
}

void gl_state_t::set_vertex_array(unsigned int vertex_array_id) {
    glBindVertexArray(vertex_array_id);
    ++thread_draw_stats().vertex_array_binds;
    vertex_array = vertex_array_id;
    bound_anything = true;
}

void gl_state_t::set_array_buffer(unsigned int buffer_id) {
    glBindBuffer(GL_ARRAY_BUFFER, buffer_id);
    array_buffer = buffer_id;
    bound_anything = true;
}

// Leaves bound_anything alone, because unbind_all() does not reset the polygon mode.
void gl_state_t::set_polygons_filled() {
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    polygons_filled = true;
}

void gl_state_t::set_culling(std::uint8_t culling) {
    // Read only before the first change; a later read would take the engine's own settings for the
    // host's.
    if (!switches.culling_touched) {
        switches.host_cull_face = glIsEnabled(GL_CULL_FACE) == GL_TRUE;
        glGetIntegerv(GL_CULL_FACE_MODE, &switches.host_cull_mode);
        glGetIntegerv(GL_FRONT_FACE, &switches.host_front_face);
        switches.culling_touched = true;
    }
    switches.culling = culling;
    switch (static_cast<culling_t>(culling)) {
        case culling_t::back:
        case culling_t::front:
            glEnable(GL_CULL_FACE);
            glCullFace(static_cast<culling_t>(culling) == culling_t::back ? GL_BACK : GL_FRONT);
            // Set explicitly, since the host may treat clockwise faces as front.
            glFrontFace(GL_CCW);
            return;
        case culling_t::none: break;
    }
    if (switches.host_cull_face)
        glEnable(GL_CULL_FACE);
    else
        glDisable(GL_CULL_FACE);
    glCullFace(static_cast<GLenum>(switches.host_cull_mode));
    glFrontFace(static_cast<GLenum>(switches.host_front_face));
}

void gl_state_t::set_blending(std::uint8_t blending) {
    if (!switches.blending_touched) {
        switches.host_blend = glIsEnabled(GL_BLEND) == GL_TRUE;
        GLboolean depth_mask = GL_TRUE;
        glGetBooleanv(GL_DEPTH_WRITEMASK, &depth_mask);
        switches.host_depth_mask = depth_mask == GL_TRUE;
        // In the argument order of glBlendFuncSeparate, so the saved values can be passed straight
        // back.
        const GLenum functions[4] = {GL_BLEND_SRC_RGB, GL_BLEND_DST_RGB, GL_BLEND_SRC_ALPHA, GL_BLEND_DST_ALPHA};
        for (int i = 0; i < 4; ++i) glGetIntegerv(functions[i], &switches.host_blend_functions[i]);
        glGetIntegerv(GL_BLEND_EQUATION_RGB, &switches.host_blend_equations[0]);
        glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &switches.host_blend_equations[1]);
        switches.blending_touched = true;
    }
    switches.blending = blending;
    switch (static_cast<blending_t>(blending)) {
        case blending_t::blend:
        case blending_t::add:
            glEnable(GL_BLEND);
            glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
            // With alpha 0.25, blend gives colour × 0.25 + behind × 0.75, and add gives colour ×
            // 0.25 + behind. Over a stored alpha of 0.5, both leave 0.25 + 0.5 × 0.75 = 0.625.
            glBlendFuncSeparate(GL_SRC_ALPHA,
                                static_cast<blending_t>(blending) == blending_t::blend ? GL_ONE_MINUS_SRC_ALPHA : GL_ONE,
                                GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            glDepthMask(GL_FALSE);
            return;
        case blending_t::opaque: break;
    }
    if (switches.host_blend)
        glEnable(GL_BLEND);
    else
        glDisable(GL_BLEND);
    const int* f = switches.host_blend_functions;
    glBlendFuncSeparate(static_cast<GLenum>(f[0]), static_cast<GLenum>(f[1]), static_cast<GLenum>(f[2]),
                        static_cast<GLenum>(f[3]));
    glBlendEquationSeparate(static_cast<GLenum>(switches.host_blend_equations[0]),
                            static_cast<GLenum>(switches.host_blend_equations[1]));
    glDepthMask(switches.host_depth_mask ? GL_TRUE : GL_FALSE);
}

void gl_state_t::set_point_sizes(std::uint8_t from_program) {
    if (!switches.point_sizes_touched) {
        switches.host_program_point_size = glIsEnabled(GL_PROGRAM_POINT_SIZE) == GL_TRUE;
        switches.point_sizes_touched = true;
    }
    switches.point_sizes = from_program;
    // A host that already had program point sizes on keeps them on, whatever the object asks for.
    if (from_program != 0 || switches.host_program_point_size)
        glEnable(GL_PROGRAM_POINT_SIZE);
    else
        glDisable(GL_PROGRAM_POINT_SIZE);
}

void gl_state_t::restore_host() {
    // Released first, because blend() does nothing while held and the host's blending would not
    // come back.
    switches.blending_held = false;
    if (switches.culling_touched) {
        cull(culling_t::none);
        // Cleared only after cull(), which would otherwise save the engine's settings as the
        // host's. The next object that asks for culling then reads the host afresh.
        switches.culling_touched = false;
    }
    if (switches.blending_touched) {
        blend(blending_t::opaque);
        switches.blending_touched = false;
    }
    if (switches.point_sizes_touched) {
        size_points(false);
        switches.point_sizes_touched = false;
    }
}

void gl_state_t::set_texture(unsigned int unit, unsigned int texture_id) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, texture_id);
    // Unit 0 is active again after every bind, so the active unit needs no tracking.
    glActiveTexture(GL_TEXTURE0);
    // The unit is not checked here; callers must keep it below max_texture_units.
    textures[unit] = texture_id;
    if (unit >= texture_units_used) texture_units_used = unit + 1;
}

void gl_state_t::unbind_all() {
    restore_host();
    // Counts down so that unit 0 comes last and stays active: with 3 units used it clears 2, 1,
    // then 0.
    for (unsigned int unit = texture_units_used; unit-- > 0;) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, 0);
        textures[unit] = 0;
    }
    texture_units_used = 0;
    // A draw that bound no program, vertex array or array buffer leaves the host's own bindings in
    // place.
    if (!bound_anything) return;
    glUseProgram(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindVertexArray(0);
    program = vertex_array = array_buffer = 0;
    bound_anything = false;
}

}  // namespace TS
