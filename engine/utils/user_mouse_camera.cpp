#include "engine/utils/user_mouse_camera.h"

#include <cmath>

#include "engine/camera.h"

namespace TS {
namespace Utils {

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
        const glm::vec3 p = camera->look_at();
        camera->rotate(dx * rotation_speed, camera->up());
        camera->rotate(dy * rotation_speed, camera->right());
        const glm::vec3 q = camera->look_at();
        camera->move(p - q);
    }
    if (is_right_pressed) {
        const glm::vec3 r = camera->right();
        const glm::vec3 u = camera->up();
        const glm::vec3 v = dy * u + r * dx;
        const float length = std::sqrt(v.y * v.y + v.x * v.x + v.z * v.z);
        // No movement, or right and up cancelling out: there is no direction to pan in.
        if (length > 0.0f && std::isfinite(length)) camera->move(v * (1.0f / length) * rotation_speed);
    }
    last_x = x_pos;
    last_y = y_pos;
}

void user_mouse_camera_t::process_keyboard(std::array<bool, 256>) {}

void user_mouse_camera_t::process_wheel(int scrolls_count) {
    const glm::vec3 p = camera->look_at();
    const glm::vec3 d = camera->dir();
    const auto n = static_cast<float>(scrolls_count);
    camera->move(glm::vec3((d.x * n) * zoom_speed, (d.y * n) * zoom_speed, (d.z * n) * zoom_speed));
    camera->look_at(p);
}

}  // namespace Utils
}  // namespace TS
