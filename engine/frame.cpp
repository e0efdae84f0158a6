#include "engine/frame.h"

#include <cstddef>
#include <memory>
#include <stdexcept>

#include <glad/gl.h>

#include "engine/camera.h"
#include "engine/draw_entry.h"
#include "engine/gl_loader.h"
#include "engine/gl_state.h"
#include "engine/scene.h"

namespace TS {

void frame_t::draw() {
    const checked_draw_t checked(enter_draw(*this));
    gl_state_t& gl = begin_draw();
    draw_with(gl);
    gl.unbind_all();
}

void frame_t::draw_with(gl_state_t& gl) {
    require_gl();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDepthFunc(GL_LEQUAL);
    if (depth_test_enabled) glEnable(GL_DEPTH_TEST);
    // By index: a callback may add or remove scenes of this frame while it draws
    // (see scene_t::draw_with), and the scene drawing is kept until it is done.
    for (list_cursors_t::cursor_t cursor(cursors); cursor.at < scenes.size(); ++cursor.at) {
        const std::shared_ptr<scene_t> scene = scenes[cursor.at];
        scene->draw_with(gl);
    }
    // Read again on purpose: a scene's callback may have changed the flag.
    if (depth_test_enabled) glDisable(GL_DEPTH_TEST);
}

void frame_t::enable_depth_test(bool is_enable) { depth_test_enabled = is_enable; }

void frame_t::resize(unsigned int width, unsigned int height) {
    require_gl();
    glViewport(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
    for (const auto& scene : scenes) {
        scene->get_camera()->width(width);
        scene->get_camera()->height(height);
    }
}

void frame_t::set_background_color(const glm::vec3& color) {
    require_gl();
    glClearColor(color.x, color.y, color.z, 1.0f);
}

void frame_t::add_scene(const std::shared_ptr<scene_t>& scene) { scenes.push_back(scene); }

std::size_t frame_t::remove_scene(const scene_t& scene) {
    const auto taken = cursors.remove_all(scenes, &scene, [](std::size_t) {});
    if (taken.empty()) throw std::invalid_argument("remove_scene(): the scene is not in the frame");
    return taken.size();
}

}  // namespace TS
