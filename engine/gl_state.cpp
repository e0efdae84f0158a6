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

void gl_state_t::unbind_all() {
    if (!bound_anything) return;
    glUseProgram(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindVertexArray(0);
    program = vertex_array = array_buffer = 0;
    bound_anything = false;
}

}  // namespace TS
