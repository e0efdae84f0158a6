#include "engine/scene.h"

#include <cstddef>
#include <string>

#include <glm/mat4x4.hpp>

#include "engine/camera.h"
#include "engine/object.h"
#include "engine/shader_prog.h"

namespace TS {

namespace {

const std::string mvp_name = "mvp";

// The default callback holds the scene weakly: once the scene is gone it does
// nothing; while it lives it uses whatever camera the scene holds at that moment.
// A program without an "mvp" uniform (one drawing in clip space, say) is left alone.
struct default_uniforms_callback {
    std::weak_ptr<scene_t*> scene;

    void operator()(const std::shared_ptr<shader_prog_t>& shader_prog) const {
        if (!shader_prog) return;
        const auto alive = scene.lock();
        if (!alive) return;
        const auto mvp = shader_prog->uniform_variable(mvp_name);
        if (!mvp) return;
        const auto camera = (*alive)->get_camera();
        mvp->set(camera->cached_model_view_projection_matrix());
    }
};

}  // namespace

scene_t::scene_t()
    : objects(),
      camera(std::make_shared<camera_t>(glm::vec3(0.0f, 0.0f, -1.0f), glm::vec3(0.0f, 0.0f, 1.0f),
                                        glm::vec3(0.0f, 1.0f, 0.0f))),
      self(std::make_shared<scene_t*>(this)),
      uniforms_callback(default_uniforms_callback{self}) {}

scene_t::~scene_t() = default;

void scene_t::add_object(const std::shared_ptr<object_t>& object) {
    objects.push_back(object);
    if (!object->get_uniforms_callback()) object->set_uniforms_callback(uniforms_callback);
}

void scene_t::draw() {
    // By index, not by iterator: a callback may add objects to this scene while it
    // draws, and the list may then move. The objects themselves stay alive (the
    // list only grows), and those added during the draw are drawn in it too.
    for (std::size_t i = 0; i < objects.size(); ++i) objects[i]->draw();
}

std::shared_ptr<camera_t> scene_t::get_camera() const { return camera; }

void scene_t::set_camera(const std::shared_ptr<camera_t>& new_camera) { camera = new_camera; }

}  // namespace TS
