#pragma once

#include "engine/utils/user_camera.h"

namespace TS {
namespace Utils {

// Left drag orbits about the look-at point, right drag pans, the wheel moves
// along the direction vector; keys are ignored.
class user_mouse_camera_t : public user_camera_t {
public:
    explicit user_mouse_camera_t(const std::shared_ptr<camera_t>& camera);

    void process_cursore_movement(int x_pos, int y_pos) override;
    void process_keyboard(std::array<bool, 256> key_buffer) override;
    void process_wheel(int scrolls_count) override;
    void process_mouse_press(int x_pos, int y_pos, bool is_left_button, bool is_pressed);

    bool left_pressed() const { return is_left_pressed; }
    bool right_pressed() const { return is_right_pressed; }
    int last_x_position() const { return last_x; }
    int last_y_position() const { return last_y; }

private:
    int last_x = 0;
    int last_y = 0;
    bool is_left_pressed = false;
    bool is_right_pressed = false;
};

}  // namespace Utils
}  // namespace TS
