/*
 * Holds the settings of one drawable object and carries out its GL steps. Setters that can refuse
 * a value do so before storing anything, and a stored change advances revision_, by which copies
 * of the object tell that they are stale; blending and render order also advance a counter shared
 * by all objects. draw() copies the object into a draw record, which draws it at once. The step,
 * the stored callback and the camera scene change together: a callback is held only in the
 * callback step, a scene only in the scene_camera step.
 */
#include "engine/object.h"

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

#include <glad/gl.h>

#include "engine/buffer.h"
#include "engine/context.h"
#include "engine/draw_entry.h"
#include "engine/draw_record.h"
#include "engine/draw_stats.h"
#include "engine/engine_values.h"
#include "engine/gl_loader.h"
#include "engine/gl_state.h"
#include "engine/scene.h"
#include "engine/shader_prog.h"
#include "engine/uniform_value.h"
#include "engine/texture.h"
#include "engine/uniform_variable.h"

namespace TS {

namespace {
// Held per thread, so a callback running on one thread does not show up in drawing() on another.
thread_local const object_t* drawing_object = nullptr;

// `resource` once it is known to belong to the current context's share group.
template <typename Resource>
const std::shared_ptr<Resource>& own(const std::shared_ptr<Resource>& resource, const char* what) {
    // A null resource skips the check and is handed back as it is.
    if (resource) require_own_context(resource->gl_group().get(), what);
    return resource;
}
}  // namespace

const object_t* object_t::drawing() { return drawing_object; }

void object_t::set_model_matrix(const glm::mat4& matrix) {
    model_matrix = matrix;
    // The comparison is exact: a diagonal of 1.0000001 does not count as the identity, while -0.0
    // in place of 0.0 still does.
    identity_model = matrix == glm::mat4(1.0f);
    ++revision_;
}

// The buffer member is declared before the program, so a buffer of another share group is refused
// before a default program is built.
object_t::object_t(const std::shared_ptr<buffer_t>& buffer)
    : buffer(own(buffer, "Buffer")), shader_prog(shader_prog_t::create_default()) {}

object_t::object_t(const std::shared_ptr<buffer_t>& buffer, const std::shared_ptr<shader_prog_t>& shader_prog)
    : buffer(own(buffer, "Buffer")), shader_prog(own(shader_prog, "ShaderProg")) {}

// Defined here because the header only forward-declares uniform_value_t, and destroying the vector
// of them needs the complete type.
object_t::~object_t() = default;

void object_t::draw() {
    const checked_draw_t checked(enter_draw(*this));
    require_gl();
    gl_state_t& gl = begin_draw();
    draw_record_t record;
    record.copy(*this, nullptr, gl);
    record.draw(*this, nullptr, gl);
    gl.unbind_all();
}

void object_t::bind(gl_state_t& gl) {
    buffer->bind_vertex_array(gl);
    // The array buffer binding is not part of a vertex array's state, so binding the vertex array
    // alone would leave a callback with some other vertex buffer.
    gl.bind_array_buffer(buffer->vertex_buffer_id());
    gl.use_program(shader_prog->id());
}

void object_t::call_uniforms_callback() {
    // A callback may replace or clear its own object's callback: the copy keeps the
    // running one whole until it returns, and lets it go before anything is bound again.
    const uniforms_callback_t running = uniforms_callback;
    // `outer` is initialised before the constructor's body overwrites drawing_object. If the
    // callback of A draws B, drawing() gives B while B's callback runs and A again afterwards,
    // also when B's callback throws.
    struct drawing_guard {
        const object_t* outer = drawing_object;
        explicit drawing_guard(const object_t* object) { drawing_object = object; }
        ~drawing_guard() { drawing_object = outer; }
    } guard(this);
    // It may write uniforms with GL calls of its own.
    engine_values_t::forget_everywhere();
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
    // Reached by a number cast to the enum that matches no case. Zero could not serve as the
    // marker, because GL_POINTS is 0.
    return no_primitive_mode;
}

void object_t::draw_call(unsigned int mode, bool indexed, unsigned int count) {
    // Returning before the counter keeps a skipped draw out of the statistics.
    if (mode == no_primitive_mode) return;
    ++thread_draw_stats().draw_calls;
    // With an element buffer bound, the null pointer means byte offset 0, so drawing starts at the
    // first index; indices must be 32-bit unsigned integers.
    if (indexed)
        glDrawElements(mode, static_cast<GLsizei>(count), GL_UNSIGNED_INT, nullptr);
    else
        glDrawArrays(mode, 0, static_cast<GLsizei>(count));
}

void object_t::draw_primitives() {
    const bool indexed = buffer->have_idx_buffer();
    // A quad of 4 vertices and 6 indices passes 6 here; the same buffer without indices would pass
    // 4.
    draw_call(primitive_mode(drawing_style), indexed, indexed ? buffer->indices_number() : buffer->vertices_number());
}

void object_t::set_drawing_style(drawing_style_t style) {
    if (!is_drawable(style))
        throw std::invalid_argument("drawing style " + std::to_string(static_cast<unsigned>(style)) +
                                    " has no GL primitive: use DS_points, DS_lines or DS_triangles");
    drawing_style = style;
    ++revision_;
}

void object_t::set_uniforms_callback(const uniforms_callback_t& uniform_callback) {
    // Handing back the reference got from uniforms_callback_ref() is no change, so the revision
    // stays.
    if (&uniform_callback == &uniforms_callback) return;
    // The step changes only once the copy has succeeded.
    uniforms_callback = uniform_callback;
    step = uniforms_callback ? uniforms_step_t::callback : uniforms_step_t::none;
    camera_scene_.reset();
    ++revision_;
}

void object_t::use_scene_camera(const std::weak_ptr<scene_t>& scene) {
    uniforms_callback = nullptr;
    step = uniforms_step_t::scene_camera;
    camera_scene_ = scene;
    ++revision_;
}

void object_t::set_texture(const std::string& sampler_name, const std::shared_ptr<texture_t>& texture) {
    if (!texture) throw std::invalid_argument("set_texture() needs a Texture, not None");
    own(texture, "Texture");
    const auto uniform = shader_prog->uniform_variable(sampler_name);
    // Either way there is nowhere to store a unit number: GL reports location -1 for a name that
    // is not an active uniform of the default block.
    if (!uniform || uniform->location() < 0)
        throw std::invalid_argument("set_texture(): the object's program has no active uniform named '" +
                                    sampler_name + "'");
    if (uniform->type() != GL_SAMPLER_2D)
        throw std::invalid_argument("set_texture(): the uniform '" + sampler_name +
                                    "' is not a sampler2D, so it cannot take a texture");
    // A slot's place in the vector is its texture unit, so a replacement is made in place: with
    // samplers a and b on units 0 and 1, a new texture for a stays on unit 0.
    for (auto& slot : textures_) {
        if (slot.sampler_location == uniform->location()) {
            slot.texture = texture;
            ++revision_;
            return;
        }
    }
    // Tested after the search, so an object that already has 16 textures can still swap one; only
    // a 17th sampler is refused.
    if (textures_.size() >= max_textures)
        throw std::invalid_argument("set_texture(): an object takes at most " + std::to_string(max_textures) +
                                    " textures, and '" + sampler_name + "' would be one more");
    textures_.push_back({uniform->location(), texture});
    ++revision_;
}

uniforms_callback_t object_t::get_uniforms_callback() const {
    // In this step the stored callback is empty, so an equivalent one is built from the scene
    // handle.
    if (step == uniforms_step_t::scene_camera) return scene_t::camera_callback(camera_scene_);
    return uniforms_callback;
}

void object_t::leave_scene_camera(const scene_t* scene) {
    // An expired handle locks to null and so matches no live scene: the step then stays as it is.
    if (step != uniforms_step_t::scene_camera || camera_scene_.lock().get() != scene) return;
    step = uniforms_step_t::none;
    camera_scene_.reset();
    ++revision_;
}

void object_t::set_visible(bool visible) {
    // Setting the present value again leaves the revision alone, so copies do not become stale for
    // nothing. Culling, blending and render order are treated the same way.
    if (visible == visible_) return;
    visible_ = visible;
    ++revision_;
}

void object_t::set_culling(culling_t culling) {
    // An enum class can hold any number of its underlying type after a cast, so the values are
    // checked by name before one is stored.
    switch (culling) {
        case culling_t::none:
        case culling_t::back:
        case culling_t::front: break;
        default: throw std::invalid_argument("culling value " + std::to_string(static_cast<unsigned>(culling)) +
                                             " names no face: use none, back or front");
    }
    if (culling == culling_) return;
    culling_ = culling;
    ++revision_;
}

namespace {
// The count is atomic but relaxed: it orders no other memory, so seeing a new epoch does not by
// itself make another thread's change to an object visible.
std::atomic<std::uint64_t> order_epoch_{1};
}  // namespace

std::uint64_t object_t::order_epoch() noexcept { return order_epoch_.load(std::memory_order_relaxed); }

void object_t::set_blending(blending_t blending) {
    switch (blending) {
        case blending_t::opaque:
        case blending_t::blend:
        case blending_t::add: break;
        default: throw std::invalid_argument("blending value " + std::to_string(static_cast<unsigned>(blending)) +
                                             " names no mode: use opaque, blend or add");
    }
    if (blending == blending_) return;
    blending_ = blending;
    ++revision_;
    order_epoch_.fetch_add(1, std::memory_order_relaxed);
}

void object_t::set_render_order(int render_order) {
    if (render_order == render_order_) return;
    render_order_ = render_order;
    ++revision_;
    order_epoch_.fetch_add(1, std::memory_order_relaxed);
}

void object_t::set_uniform_value(uniform_value_t value) {
    // Values are matched by the address of their uniform variable, not by name, which keeps at
    // most one value per variable. A replacement keeps its place, so uploads follow the order in
    // which the uniforms were first set.
    for (auto& held : uniform_values)
        if (&held.variable() == &value.variable()) {
            held = std::move(value);
            ++revision_;
            return;
        }
    uniform_values.push_back(std::move(value));
    ++revision_;
}

std::size_t object_t::uniform_values_count() const { return uniform_values.size(); }

void object_t::upload_uniform_values() const {
    for (const auto& value : uniform_values) value.upload();
}

}  // namespace TS
