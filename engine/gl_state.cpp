#include "engine/gl_state.h"

#include <glad/gl.h>

namespace TS {

gl_state_t& begin_draw() {
    thread_local gl_state_t state;
    state.forget();
    return state;
}

void gl_state_t::set_program(unsigned int program_id) {
    glUseProgram(program_id);
    program = program_id;
    bound_anything = true;
}

void gl_state_t::set_vertex_array(unsigned int vertex_array_id) {
    glBindVertexArray(vertex_array_id);
    vertex_array = vertex_array_id;
    bound_anything = true;
}

void gl_state_t::set_array_buffer(unsigned int buffer_id) {
    glBindBuffer(GL_ARRAY_BUFFER, buffer_id);
    array_buffer = buffer_id;
    bound_anything = true;
}

void gl_state_t::set_polygons_filled() {
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    polygons_filled = true;
}

void gl_state_t::set_culling(std::uint8_t culling) {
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

void gl_state_t::restore_host() {
    if (switches.culling_touched) {
        cull(culling_t::none);
        switches.culling_touched = false;
    }
}

void gl_state_t::unbind_all() {
    restore_host();
    if (!bound_anything) return;
    glUseProgram(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindVertexArray(0);
    program = vertex_array = array_buffer = 0;
    bound_anything = false;
}

}  // namespace TS
