#pragma once

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include <glm/mat4x4.hpp>

#include "engine/fwd.h"

namespace TS {

// Objects seen through one camera. Objects added without a uniforms callback get
// the scene's default one, which uploads the camera's model-view-projection
// matrix into the uniform "mvp".
class scene_t {
public:
    scene_t();
    ~scene_t();
    scene_t(const scene_t&) = delete;
    scene_t& operator=(const scene_t&) = delete;

    void add_object(const std::shared_ptr<object_t>& object);
    void draw();
    std::shared_ptr<camera_t> get_camera() const;
    void set_camera(const std::shared_ptr<camera_t>& camera);
    const std::vector<std::shared_ptr<object_t>>& get_objects() const { return objects; }

    // Gives object i the model matrix matrices[i], in insertion order; there must
    // be one matrix per entry of the object list. An object listed more than
    // once ends with the matrix of its last place.
    void set_model_matrices(const glm::mat4* matrices);
    // (first place, later place) for every object listed more than once.
    const std::vector<std::pair<std::size_t, std::size_t>>& repeated_objects() const;

private:
    struct default_uniforms_callback;

    std::vector<std::shared_ptr<object_t>> objects;
    std::shared_ptr<camera_t> camera;
    // Lets the default callback see the scene weakly: objects may outlive it.
    std::shared_ptr<scene_t*> self;
    uniforms_callback_t uniforms_callback;
    mutable std::vector<std::pair<std::size_t, std::size_t>> repeats;
    mutable std::size_t repeats_counted = 0;
};

}  // namespace TS
