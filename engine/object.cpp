#include "engine/object.h"

#include <stdexcept>
#include <string>

#include <glad/gl.h>

#include "engine/buffer.h"
#include "engine/context.h"
#include "engine/draw_entry.h"
#include "engine/gl_loader.h"
#include "engine/gl_state.h"
#include "engine/shader_prog.h"

namespace TS {

namespace {
thread_local const object_t* drawing_object = nullptr;

// `resource` once it is known to belong to the current context's share group.
template <typename Resource>
const std::shared_ptr<Resource>& own(const std::shared_ptr<Resource>& resource, const char* what) {
    if (resource) require_own_context(resource->gl_group().get(), what);
    return resource;
}
}  // namespace

const object_t* object_t::drawing() { return drawing_object; }

void object_t::set_model_matrix(const glm::mat4& matrix) {
    model_matrix = matrix;
    identity_model = matrix == glm::mat4(1.0f);
    note_draw_input_change();
}

object_t::object_t(const std::shared_ptr<buffer_t>& buffer)
    : buffer(own(buffer, "Buffer")), shader_prog(shader_prog_t::create_default()) {}

object_t::object_t(const std::shared_ptr<buffer_t>& buffer, const std::shared_ptr<shader_prog_t>& shader_prog)
    : buffer(own(buffer, "Buffer")), shader_prog(own(shader_prog, "ShaderProg")) {}

object_t::~object_t() = default;

void object_t::draw() {
    const checked_draw_t checked(enter_draw(*this));
    require_gl();
    gl_state_t& gl = begin_draw();
    draw_with(gl);
    gl.unbind_all();
}

void object_t::draw_with(gl_state_t& gl) {
    gl.fill_polygons();
    bind(gl);
    if (uniforms_callback) {
        call_uniforms_callback();
        // The callback may have called GL itself, even on this vertex array (an index
        // list added, a buffer unbound): bind everything again, layout included. The
        // polygon mode stays the callback's choice for this draw.
        gl.forget();
        buffer->record_layout(gl);
        bind(gl);
    }
    draw_primitives();
}

void object_t::bind(gl_state_t& gl) {
    buffer->bind_vertex_array(gl);
    gl.bind_array_buffer(buffer->vertex_buffer_id());
    gl.use_program(shader_prog->id());
}

void object_t::call_uniforms_callback() {
    // A callback may replace or clear its own object's callback: the copy keeps the
    // running one whole until it returns, and lets it go before anything is bound again.
    const uniforms_callback_t running = uniforms_callback;
    struct drawing_guard {
        const object_t* outer = drawing_object;
        explicit drawing_guard(const object_t* object) { drawing_object = object; }
        ~drawing_guard() { drawing_object = outer; }
    } guard(this);
    running(shader_prog);
}

bool object_t::is_drawable(drawing_style_t drawing_style) {
    return primitive_mode(drawing_style) != no_primitive_mode;
}

unsigned int object_t::primitive_mode(drawing_style_t drawing_style) {
    switch (drawing_style) {
        case DS_points: return GL_POINTS;
        case DS_triangles: return GL_TRIANGLES;
        case DS_lines: return GL_LINES;
    }
    return no_primitive_mode;
}

void object_t::draw_call(unsigned int mode, bool indexed, unsigned int count) {
    if (mode == no_primitive_mode) return;
    if (indexed)
        glDrawElements(mode, static_cast<GLsizei>(count), GL_UNSIGNED_INT, nullptr);
    else
        glDrawArrays(mode, 0, static_cast<GLsizei>(count));
}

void object_t::draw_primitives() {
    const bool indexed = buffer->have_idx_buffer();
    draw_call(primitive_mode(drawing_style), indexed, indexed ? buffer->indices_number() : buffer->vertices_number());
}

void object_t::set_drawing_style(drawing_style_t style) {
    if (!is_drawable(style))
        throw std::invalid_argument("drawing style " + std::to_string(static_cast<unsigned>(style)) +
                                    " has no GL primitive: use DS_points, DS_lines or DS_triangles");
    drawing_style = style;
    note_draw_input_change();
}

void object_t::set_uniforms_callback(const uniforms_callback_t& uniform_callback) {
    if (&uniform_callback == &uniforms_callback) return;
    uniforms_callback = uniform_callback;
    note_draw_input_change();
}

uniforms_callback_t object_t::get_uniforms_callback() const { return uniforms_callback; }

}  // namespace TS
