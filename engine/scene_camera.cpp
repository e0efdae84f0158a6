/*
 * Finds the camera that draws an object and builds its matrix: the answer of step_from() goes into
 * drawing_camera(), and the camera found there into model_view_projection().
 */
#include "engine/scene_camera.h"

#include "engine/camera.h"
#include "engine/object.h"
#include "engine/scene.h"

namespace TS {

bool step_from(const object_t& object, const scene_t* scene) {
    return scene != nullptr && object.camera_scene().lock().get() == scene;
}

camera_t* drawing_camera(const object_t& object, const scene_t* drawing_scene, bool from_drawing_scene,
                         std::shared_ptr<scene_t>& keep) {
    if (object.uniforms_step() == object_t::uniforms_step_t::scene_camera && !from_drawing_scene) {
        // The returned pointer is bare and the scene may own the camera's last reference, so keep
        // has to outlive its use.
        keep = object.camera_scene().lock();
        drawing_scene = keep.get();
    }
    return drawing_scene == nullptr ? nullptr : &drawing_scene->current_camera();
}

glm::mat4 model_view_projection(camera_t& camera, bool identity_model, const glm::mat4& model_matrix) {
    const glm::mat4& camera_matrix = camera.cached_model_view_projection_matrix();
    return identity_model ? camera_matrix : camera_matrix * model_matrix;
}

}  // namespace TS
