#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/fwd.h"
#include "engine/list_cursors.h"

namespace TS {

// One full-window render pass: clear, depth state, then the scenes in order.
class frame_t {
public:
    frame_t() = default;
    frame_t(const frame_t&) = delete;
    frame_t& operator=(const frame_t&) = delete;

    // A draw of its own, which leaves nothing bound.
    void draw();
    // The same inside a larger draw that tracks the state in `gl` (tessor_t::redraw).
    void draw_with(gl_state_t& gl);
    void enable_depth_test(bool is_enable);
    bool depth_test() const { return depth_test_enabled; }
    void resize(unsigned int width, unsigned int height);
    // Sets the context's clear colour at once (alpha 1); the colour is shared by all frames.
    void set_background_color(const glm::vec3& color);
    void add_scene(const std::shared_ptr<scene_t>& scene);
    // Takes every occurrence of `scene` out, as scene_t::remove_object does objects.
    std::size_t remove_scene(const scene_t& scene);
    const std::vector<std::shared_ptr<scene_t>>& get_scenes() const { return scenes; }

private:
    std::vector<std::shared_ptr<scene_t>> scenes;
    bool depth_test_enabled = true;
    list_cursors_t cursors;
};

}  // namespace TS
