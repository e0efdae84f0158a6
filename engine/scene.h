#pragma once

#include <memory>
#include <vector>

#include "engine/context.h"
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
    // The share groups of its objects' buffers and programs.
    const gl_group_summary_t& gl_groups() const { return object_groups; }

private:
    struct default_uniforms_callback;

    std::vector<std::shared_ptr<object_t>> objects;
    std::shared_ptr<camera_t> camera;
    // Lets the default callback see the scene weakly: objects may outlive it.
    std::shared_ptr<scene_t*> self;
    uniforms_callback_t uniforms_callback;
    gl_group_summary_t object_groups;
};

}  // namespace TS
