#include "engine/scene.h"

#include <cstddef>
#include <string>
#include <unordered_map>

#include <glm/mat4x4.hpp>

#include "engine/camera.h"
#include "engine/object.h"
#include "engine/shader_prog.h"

namespace TS {

namespace {

const std::string mvp_name = "mvp";

}  // namespace

// The default callback holds the scene weakly: once the scene is gone it does
// nothing; while it lives it uses whatever camera the scene holds at that moment.
// A program without an "mvp" uniform (one drawing in clip space, say) is left alone.
// It runs once per object per picture, so it takes no reference counts: nothing
// between its liveness check and the upload runs code that could end the scene.
struct scene_t::default_uniforms_callback {
    std::weak_ptr<scene_t*> alive;
    const scene_t* scene;

    void operator()(const std::shared_ptr<shader_prog_t>& shader_prog) const {
        if (!shader_prog || alive.expired()) return;
        const auto& uniforms = shader_prog->uniforms();
        const auto mvp = uniforms.find(mvp_name);
        if (mvp == uniforms.end() || !mvp->second) return;
        const glm::mat4& camera_matrix = scene->camera->cached_model_view_projection_matrix();
        const object_t* object = object_t::drawing();
        if (object == nullptr || object->model_is_identity())
            mvp->second->set(camera_matrix);
        else
            mvp->second->set(camera_matrix * object->get_model_matrix());
    }
};

scene_t::scene_t()
    : objects(),
      camera(std::make_shared<camera_t>(glm::vec3(0.0f, 0.0f, -1.0f), glm::vec3(0.0f, 0.0f, 1.0f),
                                        glm::vec3(0.0f, 1.0f, 0.0f))),
      self(std::make_shared<scene_t*>(this)),
      uniforms_callback(default_uniforms_callback{self, this}) {}

scene_t::~scene_t() = default;

void scene_t::add_object(const std::shared_ptr<object_t>& object) {
    objects.push_back(object);
    if (object->uniforms_callback_ref()) return;  // a callback already set is never replaced
    object->set_uniforms_callback(uniforms_callback);
    object->set_callback_data_hint(object->uniforms_callback_ref().target<default_uniforms_callback>());
}

void scene_t::draw() {
    // By index, not by iterator: a callback may add objects to this scene while it
    // draws, and the list may then move. The objects themselves stay alive (the
    // list only grows), and those added during the draw are drawn in it too.
    //
    // The objects lie scattered on the heap and each draw reads a chain of them
    // (object, buffer, attribute list, callback); while one object draws, the
    // next three are fetched into the cache one link of that chain at a time.
    for (std::size_t i = 0; i < objects.size(); ++i) {
        const std::size_t count = objects.size();
        if (i + 3 < count) {
            const auto* ahead = reinterpret_cast<const char*>(objects[i + 3].get());
            __builtin_prefetch(ahead);
            __builtin_prefetch(ahead + sizeof(object_t) - 1);
        }
        if (i + 2 < count) objects[i + 2]->prefetch_referenced();
        if (i + 1 < count) objects[i + 1]->prefetch_buffer_data();
        objects[i]->draw();
    }
}

void scene_t::set_model_matrices(const glm::mat4* matrices) {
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
