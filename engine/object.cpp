#include "engine/object.h"

#include <GL/glew.h>

#include "engine/buffer.h"
#include "engine/gl_loader.h"
#include "engine/shader_prog.h"

namespace TS {

namespace {
constexpr unsigned int no_primitive_mode = 0xFFFFFFFFu;
thread_local const object_t* drawing_object = nullptr;
}  // namespace

const object_t* object_t::drawing() { return drawing_object; }

void object_t::set_model_matrix(const glm::mat4& matrix) {
    model_matrix = matrix;
    identity_model = matrix == glm::mat4(1.0f);
}

object_t::object_t(const std::shared_ptr<buffer_t>& buffer)
    : buffer(buffer), shader_prog(shader_prog_t::create_default()) {}

object_t::object_t(const std::shared_ptr<buffer_t>& buffer, const std::shared_ptr<shader_prog_t>& shader_prog)
    : buffer(buffer), shader_prog(shader_prog) {}

object_t::~object_t() = default;

void object_t::draw() {
    require_gl();
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    buffer->bind();
    buffer->enable_vertex_attribs();
    shader_prog->bind();
    if (uniforms_callback) {
        struct running_guard {
            object_t& object;
            const object_t* outer;
            explicit running_guard(object_t& o) : object(o), outer(drawing_object) {
                ++object.running_callbacks;
                drawing_object = &o;
            }
            ~running_guard() {
                drawing_object = outer;
                if (--object.running_callbacks == 0) object.replaced_while_running.clear();
            }
        } guard(*this);
        // A callback that draws an object (its own, say), binds another buffer or
        // program, or adds an index list (which clears the element buffer of the
        // bound vertex array) leaves other bindings behind: drawing with them would
        // read someone else's vertices, or indices from address 0.
        const unsigned long bindings_before = binding_changes();
        uniforms_callback(shader_prog);
        if (binding_changes() != bindings_before) {
            buffer->bind();
            buffer->enable_vertex_attribs();
            shader_prog->bind();
        }
    }
    draw_primitives();
    shader_prog->unbind();
    buffer->disable_vertex_attribs();
    buffer->unbind();
}

void object_t::prefetch_referenced() const {
    const auto* buffer_bytes = reinterpret_cast<const char*>(buffer.get());
    __builtin_prefetch(buffer_bytes);
    __builtin_prefetch(buffer_bytes + sizeof(buffer_t) - 1);
    if (callback_data_hint != nullptr) __builtin_prefetch(callback_data_hint);
}

void object_t::prefetch_buffer_data() const { __builtin_prefetch(buffer->attributes().data()); }

unsigned int object_t::primitive_mode(drawing_style_t drawing_style) {
    switch (drawing_style) {
        case DS_points: return GL_POINTS;
        case DS_triangles: return GL_TRIANGLES;
        case DS_lines: return GL_LINES;
    }
    return no_primitive_mode;
}

void object_t::draw_primitives() {
    const unsigned int mode = primitive_mode(drawing_style);
    if (mode == no_primitive_mode) return;
    if (buffer->have_idx_buffer())
        glDrawElements(mode, static_cast<GLsizei>(buffer->indices_number()), GL_UNSIGNED_INT, nullptr);
    else
        glDrawArrays(mode, 0, static_cast<GLsizei>(buffer->vertices_number()));
}

void object_t::set_drawing_style(drawing_style_t style) { drawing_style = style; }

void object_t::set_uniforms_callback(const uniforms_callback_t& uniform_callback) {
    if (&uniform_callback == &uniforms_callback) return;
    if (running_callbacks > 0) replaced_while_running.push_back(std::move(uniforms_callback));
    uniforms_callback = uniform_callback;
    callback_data_hint = nullptr;
}

uniforms_callback_t object_t::get_uniforms_callback() const { return uniforms_callback; }

}  // namespace TS
