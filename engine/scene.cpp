#include "engine/scene.h"

#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <unordered_map>

#include <glad/gl.h>
#include <glm/gtc/type_ptr.hpp>
#include <glm/mat4x4.hpp>

#include "engine/buffer.h"
#include "engine/camera.h"
#include "engine/draw_entry.h"
#include "engine/gl_state.h"
#include "engine/object.h"
#include "engine/shader_prog.h"
#include "engine/uniform_variable.h"

namespace TS {

namespace {

const std::string mvp_name = "mvp";

}  // namespace

// Once the scene is gone it does nothing; while it lives it uses whatever camera
// the scene holds at that moment. A program without an "mvp" uniform (one drawing
// in clip space, say) is left alone.
struct scene_t::default_uniforms_callback {
    std::weak_ptr<scene_t> scene;

    void operator()(const std::shared_ptr<shader_prog_t>& shader_prog) const {
        const std::shared_ptr<scene_t> alive = scene.lock();
        if (alive && shader_prog) alive->upload_mvp(*shader_prog, object_t::drawing());
    }
};

scene_t::scene_t()
    : objects(),
      records(),
      camera(std::make_shared<camera_t>(glm::vec3(0.0f, 0.0f, -1.0f), glm::vec3(0.0f, 0.0f, 1.0f),
                                        glm::vec3(0.0f, 1.0f, 0.0f))) {}

scene_t::~scene_t() = default;

void scene_t::add_object(const std::shared_ptr<object_t>& object) {
    objects.push_back(object);
    records.emplace_back();
    object_groups.add(object->buffer->gl_group());
    object_groups.add(object->shader_prog->gl_group());
    if (object->uniforms_callback) return;  // a callback already set is never replaced
    object->set_uniforms_callback(default_uniforms_callback{weak_from_this()});
}

void scene_t::upload_mvp(const shader_prog_t& shader_prog, const object_t* object) {
    const auto& uniforms = shader_prog.uniforms();
    const auto mvp = uniforms.find(mvp_name);
    if (mvp == uniforms.end() || !mvp->second) return;
    const glm::mat4& camera_matrix = camera->cached_model_view_projection_matrix();
    if (object == nullptr || object->model_is_identity())
        mvp->second->set(camera_matrix);
    else
        mvp->second->set(camera_matrix * object->get_model_matrix());
}

void scene_t::draw() {
    const checked_draw_t checked(enter_draw(*this));
    gl_state_t& gl = begin_draw();
    draw_with(gl);
    gl.unbind_all();
}

void scene_t::draw_with(gl_state_t& gl) {
    // By index: a callback may add objects to this scene while it draws, and the
    // lists may then move. Those added during the draw are drawn in it too.
    for (std::size_t i = 0; i < objects.size(); ++i) {
        if (records[i].version != draw_inputs_version()) refresh_record(i, gl);
        const draw_record_t& record = records[i];
        if (!record.direct) {
            objects[i]->draw_with(gl);
            continue;
        }
        gl.fill_polygons();
        gl.bind_vertex_array(record.vertex_array);
        gl.use_program(record.program);
        // What the default callback does, without the lookups.
        if (record.mvp_location >= 0) {
            const glm::mat4& camera_matrix = camera->cached_model_view_projection_matrix();
            if (record.identity_model) {
                glUniformMatrix4fv(record.mvp_location, 1, GL_FALSE, glm::value_ptr(camera_matrix));
            } else {
                const glm::mat4 moved = camera_matrix * record.model_matrix;
                glUniformMatrix4fv(record.mvp_location, 1, GL_FALSE, glm::value_ptr(moved));
            }
        }
        object_t::draw_call(record.mode, record.indexed, record.count);
    }
}

void scene_t::refresh_record(std::size_t index, gl_state_t& gl) {
    object_t& object = *objects[index];
    buffer_t& buffer = *object.buffer;
    draw_record_t& record = records[index];
    // The layout must be in the vertex array before a draw binds only that.
    buffer.bind_vertex_array(gl);
    record.version = draw_inputs_version();
    record.vertex_array = buffer.vertex_array_here();
    record.program = object.shader_prog->id();
    record.mode = object_t::primitive_mode(object.drawing_style);
    record.indexed = buffer.have_idx_buffer();
    record.count = record.indexed ? buffer.indices_number() : buffer.vertices_number();
    record.mvp_location = -1;
    record.identity_model = object.identity_model;
    if (!record.identity_model) record.model_matrix = object.model_matrix;

    const auto* callback = object.uniforms_callback.target<default_uniforms_callback>();
    const bool own_callback = callback != nullptr && callback->scene.lock().get() == this;
    bool uploads_as_default = true;
    if (own_callback) {
        const auto mvp = object.shader_prog->uniform_variable(mvp_name);
        if (mvp && mvp->enabled()) {
            uploads_as_default = mvp->type() == GL_FLOAT_MAT4 && mvp->location() >= 0;
            record.mvp_location = mvp->location();
        }
    }
    record.direct = (!object.uniforms_callback || (own_callback && uploads_as_default)) &&
                    typeid(object) == typeid(object_t);
}

void scene_t::set_model_matrices(const glm::mat4* matrices, std::size_t count) {
    // A literal, not a std::string: a scene moved every picture calls this once per
    // picture, and the texts are built only when thrown.
    const char* const what = "set_model_matrices()";
    if (count != objects.size())
        throw std::invalid_argument(std::string(what) + ": the scene holds " + std::to_string(objects.size()) +
                                    (objects.size() == 1 ? " object" : " objects") + ", got " +
                                    std::to_string(count) + (count == 1 ? " matrix" : " matrices"));
    for (const auto& repeat : repeated_objects())
        if (std::memcmp(&matrices[repeat.first], &matrices[repeat.second], sizeof(glm::mat4)) != 0)
            throw std::invalid_argument(std::string(what) + ": rows " + std::to_string(repeat.first) + " and " +
                                        std::to_string(repeat.second) +
                                        " belong to one object (added to the scene twice) and differ");
    for (std::size_t i = 0; i < objects.size(); ++i) objects[i]->set_model_matrix(matrices[i]);
}

const std::vector<std::pair<std::size_t, std::size_t>>& scene_t::repeated_objects() const {
    // The list only grows, so its length tells whether the answer is stale.
    if (repeats_counted != objects.size()) {
        repeats.clear();
        std::unordered_map<const object_t*, std::size_t> first_place;
        first_place.reserve(objects.size());
        for (std::size_t i = 0; i < objects.size(); ++i) {
            const auto placed = first_place.emplace(objects[i].get(), i);
            if (!placed.second) repeats.emplace_back(placed.first->second, i);
        }
        repeats_counted = objects.size();
    }
    return repeats;
}

std::shared_ptr<camera_t> scene_t::get_camera() const { return camera; }

void scene_t::set_camera(const std::shared_ptr<camera_t>& new_camera) { camera = new_camera; }

}  // namespace TS
