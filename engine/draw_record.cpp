#include "engine/draw_record.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <string>
#include <typeinfo>

#include <glad/gl.h>
#include <glm/gtc/type_ptr.hpp>
#include <glm/vec4.hpp>

#include "engine/buffer.h"
#include "engine/camera.h"
#include "engine/draw_stats.h"
#include "engine/engine_values.h"
#include "engine/gl_loader.h"
#include "engine/gl_state.h"
#include "engine/object.h"
#include "engine/scene.h"
#include "engine/scene_camera.h"
#include "engine/shader_prog.h"
#include "engine/texture.h"
#include "engine/uniform_value.h"
#include "engine/uniform_variable.h"

namespace TS {

namespace {
const std::string mvp_name = "mvp";
const glm::mat4 identity_matrix(1.0f);
// The object's textures on units 0..n-1, each unit given to its sampler, with
// the program in use. A texture already on its unit stays (gl_state_t); the
// sampler's unit is set on every draw (GL ignores a value it already has).
// Nothing for an object without textures.
void bind_textures(const object_t& object, gl_state_t& gl) {
    const auto& slots = object.textures();
    if (slots.empty()) return;
    draw_stats_t& counts = thread_draw_stats();
    counts.texture_binds += slots.size();
    counts.uniform_uploads += slots.size();
    for (std::size_t unit = 0; unit < slots.size(); ++unit) {
        const texture_t& texture = *slots[unit].texture;
        require_own_context_in_draw(texture.gl_group().get(), "Texture");
        gl.bind_texture(static_cast<unsigned int>(unit), texture.id());
        glUniform1i(slots[unit].sampler_location, static_cast<GLint>(unit));
    }
}

// No texture on the first `count` units (after a callback, which may have bound anything).
void unbind_textures(gl_state_t& gl, std::size_t count) {
    for (std::size_t unit = count; unit-- > 0;) gl.bind_texture(static_cast<unsigned int>(unit), 0);
}
}  // namespace

void upload_camera_mvp(camera_t& camera, const shader_prog_t& shader_prog, const object_t* object) {
    const bool identity_model = object == nullptr || object->model_is_identity();
    const glm::mat4& model = identity_model ? identity_matrix : object->get_model_matrix();
    const auto& uniforms = shader_prog.uniforms();
    const auto mvp = uniforms.find(mvp_name);
    if (mvp != uniforms.end() && mvp->second) mvp->second->set(model_view_projection(camera, identity_model, model));
    const engine_values_t* values = shader_prog.engine_values();
    if (values == nullptr) return;
    require_gl();
    require_own_context_in_draw(shader_prog.gl_group().get(), "ShaderProg");
    values->upload(camera, model, identity_model ? glm::mat3(1.0f) : engine_values_t::normal_matrix_of(model));
}

bool draw_record_t::current(const object_t& object, const gl_context_stamp_t& stamp) const noexcept {
    return object_ == &object && object_revision == object.revision() &&
           buffer_revision == object.buffer->revision() && context == stamp;
}

void draw_record_t::copy(object_t& object, const scene_t* drawing_scene, gl_state_t& gl) {
    buffer_t& buffer = *object.buffer;
    // The layout must be in the vertex array before a draw binds only that.
    buffer.bind_vertex_array(gl);
    object_ = &object;
    object_revision = object.revision();
    buffer_revision = buffer.revision();
    context = stamp_of(detail::draw_context);
    vertex_array = buffer.vertex_array_here();
    program = object.shader_prog->id();
    mode = object_t::primitive_mode(object.drawing_style);
    indexed = buffer.have_idx_buffer();
    count = indexed ? buffer.indices_number() : buffer.vertices_number();
    own_primitives = typeid(object) != typeid(object_t);
    step = static_cast<std::uint8_t>(object.uniforms_step());
    identity_model = object.identity_model;
    visible = object.visible_;
    culling = object.culling_;
    blending = object.blending_;
    sizes_points = object.shader_prog->sizes_points();
    order = object.render_order_;
    own_values = !object.uniform_values.empty();
    if (!identity_model) model_matrix = object.model_matrix;
    if (blending != blending_t::opaque) {
        const buffer_t::bounds_t& bounds = buffer.bounds();
        const glm::vec3 centre = (bounds.low + bounds.high) * 0.5f;
        world_centre = identity_model ? centre : glm::vec3(model_matrix * glm::vec4(centre, 1.0f));
    }

    camera_of_drawing_scene = false;
    bounded = false;
    mvp = mvp_upload_t::none;
    mvp_location = -1;
    engine_values = nullptr;
    if (object.uniforms_step() != object_t::uniforms_step_t::scene_camera) return;
    camera_of_drawing_scene = step_from(object, drawing_scene);
    engine_values = object.shader_prog->engine_values();
    if (engine_values != nullptr && engine_values->declares(engine_values_t::normal_matrix))
        normal_matrix = identity_model ? glm::mat3(1.0f) : engine_values_t::normal_matrix_of(model_matrix);
    const auto uniform = object.shader_prog->uniform_variable(mvp_name);
    if (!uniform || !uniform->enabled()) return;
    const bool direct = uniform->type() == GL_FLOAT_MAT4 && uniform->location() >= 0;
    mvp = direct ? mvp_upload_t::direct : mvp_upload_t::checked;
    mvp_location = uniform->location();
    bounded = mvp == mvp_upload_t::direct && !own_primitives && object.shader_prog->places_by_mvp() &&
              (mode == GL_TRIANGLES || mode == GL_TRIANGLE_STRIP || mode == GL_TRIANGLE_FAN) &&
              std::none_of(object.uniform_values.begin(), object.uniform_values.end(),
                           [&](const uniform_value_t& value) { return value.variable().location() == mvp_location; });
}

bool draw_record_t::widen_box(const object_t& object, const scene_t* drawing_scene, glm::vec4& box) const {
    if (!visible) return true;
    if (!bounded) return false;
    const buffer_t::bounds_t& bounds = object.buffer->bounds();
    if (bounds.empty) return true;
    std::shared_ptr<scene_t> keep;
    camera_t* const camera = drawing_camera(object, drawing_scene, camera_of_drawing_scene, keep);
    if (camera == nullptr) return false;
    const glm::mat4 moved = model_view_projection(*camera, identity_model, model_matrix);
    for (int corner = 0; corner < 8; ++corner) {
        const glm::vec3 point((corner & 1) ? bounds.high.x : bounds.low.x, (corner & 2) ? bounds.high.y : bounds.low.y,
                              (corner & 4) ? bounds.high.z : bounds.low.z);
        const glm::vec4 clip = moved * glm::vec4(point, 1.0f);
        // At or behind the eye the corner has no place on the screen (clipping
        // would cut the box where it crosses the near plane).
        if (!(clip.w > 1e-6f)) return false;
        const float x = clip.x / clip.w, y = clip.y / clip.w;
        if (!std::isfinite(x) || !std::isfinite(y)) return false;
        box = glm::vec4(std::min(box.x, x), std::min(box.y, y), std::max(box.z, x), std::max(box.w, y));
    }
    return true;
}

void draw_record_t::upload_camera_values(object_t& object, const scene_t* drawing_scene) const {
    if (mvp == mvp_upload_t::none && engine_values == nullptr) return;
    std::shared_ptr<scene_t> keep;
    camera_t* const camera = drawing_camera(object, drawing_scene, camera_of_drawing_scene, keep);
    // The scene that gave the step is gone: the step does nothing.
    if (camera == nullptr) return;
    if (mvp == mvp_upload_t::checked) {
        upload_camera_mvp(*camera, *object.shader_prog, &object);
        return;
    }
    if (mvp == mvp_upload_t::direct) {
        ++thread_draw_stats().uniform_uploads;
        const glm::mat4 moved = model_view_projection(*camera, identity_model, model_matrix);
        glUniformMatrix4fv(mvp_location, 1, GL_FALSE, glm::value_ptr(moved));
    }
    if (engine_values != nullptr)
        engine_values->upload(*camera, identity_model ? identity_matrix : model_matrix, normal_matrix);
}

bool draw_record_t::runs_callback() const noexcept {
    return visible && static_cast<object_t::uniforms_step_t>(step) == object_t::uniforms_step_t::callback;
}

bool draw_record_t::draw(object_t& object, const scene_t* drawing_scene, gl_state_t& gl) const {
    if (!visible) return false;
    // Relinks in place: the program's name and its uniforms' locations, which the record holds, stay.
    object.shader_prog->link_folded_if_asked();
    gl.fill_polygons();
    const auto uniforms_step = static_cast<object_t::uniforms_step_t>(step);
    if (uniforms_step == object_t::uniforms_step_t::callback) {
        // The callback may change anything, even the list this record lives in:
        // nothing of the record is read after it. The caller keeps the object.
        object.bind(gl);
        bind_textures(object, gl);
        // The callback may give the object fewer textures: unbind as many as were bound.
        const std::size_t bound_before = object.textures().size();
        if (own_values) object.upload_uniform_values();
        object.call_uniforms_callback();
        if (!object.visible()) {
            gl.forget();
            unbind_textures(gl, std::max(bound_before, object.textures().size()));
            return true;
        }
        // The callback may have called GL itself, even on this vertex array (an index
        // list added, a buffer unbound): bind everything again, layout included. The
        // polygon mode stays the callback's choice for this draw.
        gl.forget();
        object.buffer->record_layout(gl);
        object.bind(gl);
        bind_textures(object, gl);
        gl.cull(object.culling());
        gl.blend(object.blending());
        gl.size_points(object.shader_prog->sizes_points());
        object.draw_primitives();
        unbind_textures(gl, std::max(bound_before, object.textures().size()));
        return true;
    }
    gl.bind_vertex_array(vertex_array);
    gl.use_program(program);
    bind_textures(object, gl);
    if (uniforms_step == object_t::uniforms_step_t::scene_camera) upload_camera_values(object, drawing_scene);
    if (own_values) object.upload_uniform_values();
    gl.cull(culling);
    gl.blend(blending);
    gl.size_points(sizes_points);
    if (own_primitives)
        object.draw_primitives();
    else
        object_t::draw_call(mode, indexed, count);
    // The textures stay bound for the next object; the draw's end unbinds them (gl_state_t::unbind_all).
    return false;
}

}  // namespace TS
