#include "engine/utils/user_mouse_camera.h"

#include <cmath>

#include <glm/mat4x4.hpp>

#include "engine/camera.h"

namespace TS {
namespace Utils {

namespace {

bool has_nan(const glm::vec3& v) { return std::isnan(v.x) || std::isnan(v.y) || std::isnan(v.z); }

bool has_nan(const glm::mat4& m) {
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
            if (std::isnan(m[column][row])) return true;
    return false;
}

// One bit for each of the camera's vectors and matrices that holds a NaN. It
// works on a copy, so the camera's own caches stay as they are.
unsigned int nan_parts(camera_t camera) {
    const bool parts[] = {has_nan(camera.pos()), has_nan(camera.look_at()), has_nan(camera.up()),
                          has_nan(camera.right()), has_nan(camera.dir()), has_nan(camera.model_view_matrix()),
                          has_nan(camera.model_view_projection_matrix()), has_nan(camera.normal_matrix())};
    unsigned int bits = 0;
    for (unsigned int i = 0; i < sizeof(parts) / sizeof(parts[0]); ++i)
        if (parts[i]) bits |= 1u << i;
    return bits;
}

// Runs a gesture on a copy of the camera first, and on the camera only if that
// makes nothing NaN that was not: an axis of zero or overflowing length, a zoom
// onto the look-at point or out of the float range, or a NaN that the host put
// into one vector would otherwise spoil the whole camera for good.
template <typename Gesture>
void steer(camera_t& camera, const Gesture& gesture) {
    camera_t trial = camera;
    gesture(trial);
    if ((nan_parts(trial) & ~nan_parts(camera)) == 0) gesture(camera);
}

}  // namespace

user_mouse_camera_t::user_mouse_camera_t(const std::shared_ptr<camera_t>& camera) : user_camera_t(camera) {}

void user_mouse_camera_t::process_mouse_press(int x_pos, int y_pos, bool is_left_button, bool is_pressed) {
    last_x = x_pos;
    last_y = y_pos;
    if (is_left_button)
        is_left_pressed = is_pressed;
    else
        is_right_pressed = is_pressed;
}

void user_mouse_camera_t::process_cursore_movement(int x_pos, int y_pos) {
    if (!is_left_pressed && !is_right_pressed) return;
    // Wrapping 32-bit differences, as the host's integer coordinates give them.
    const auto dx = static_cast<float>(static_cast<int>(static_cast<unsigned int>(x_pos) - static_cast<unsigned int>(last_x)));
    const auto dy = static_cast<float>(static_cast<int>(static_cast<unsigned int>(y_pos) - static_cast<unsigned int>(last_y)));

    if (is_left_pressed) {
        steer(*camera, [&](camera_t& c) {
            const glm::vec3 p = c.look_at();
            c.rotate(dx * rotation_speed, c.up());
            c.rotate(dy * rotation_speed, c.right());
            const glm::vec3 q = c.look_at();
            c.move(p - q);
        });
    }
    if (is_right_pressed) {
        const glm::vec3 r = camera->right();
        const glm::vec3 u = camera->up();
        const glm::vec3 v = dy * u + r * dx;
        const float length = std::sqrt(v.y * v.y + v.x * v.x + v.z * v.z);
        // No movement, or right and up cancelling out: there is no direction to pan in.
        if (length > 0.0f && std::isfinite(length))
            steer(*camera, [&](camera_t& c) { c.move(v * (1.0f / length) * rotation_speed); });
    }
    last_x = x_pos;
    last_y = y_pos;
}

void user_mouse_camera_t::process_keyboard(std::array<bool, 256>) {}

void user_mouse_camera_t::process_wheel(int scrolls_count) {
    const auto n = static_cast<float>(scrolls_count);
    steer(*camera, [&](camera_t& c) {
        const glm::vec3 p = c.look_at();
        const glm::vec3 d = c.dir();
        c.move(glm::vec3((d.x * n) * zoom_speed, (d.y * n) * zoom_speed, (d.z * n) * zoom_speed));
        c.look_at(p);
    });
}

}  // namespace Utils
}  // namespace TS
