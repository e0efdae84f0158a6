#pragma once
// Which camera draws an object, and the "mvp" it gives the object: one home for
// the draw (engine/draw_record.h, the scene's camera callback) and the picker
// (engine/picker.h), so that what is picked is what was drawn.

#include <memory>

#include <glm/mat4x4.hpp>

#include "engine/fwd.h"

namespace TS {

// Whether `object`'s scene_camera step came from `scene`: then drawing it in
// `scene` needs no look-up of the scene the step came from.
bool step_from(const object_t& object, const scene_t* scene);

// The camera that draws `object` in `drawing_scene`: for an object with the
// scene_camera step, the current camera of the scene the step came from
// (`drawing_scene`'s when `from_drawing_scene`, see step_from), while that scene
// lives, with `keep` holding it for as long as the caller uses the camera; null
// once it is gone. For any other object, `drawing_scene`'s camera (null without one).
camera_t* drawing_camera(const object_t& object, const scene_t* drawing_scene, bool from_drawing_scene,
                         std::shared_ptr<scene_t>& keep);

// "mvp": the camera's model-view-projection matrix, times the model matrix
// unless that is the identity.
glm::mat4 model_view_projection(camera_t& camera, bool identity_model, const glm::mat4& model_matrix);

}  // namespace TS
