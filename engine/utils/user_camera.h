#pragma once

#include <array>
#include <memory>

#include "engine/fwd.h"

namespace TS {
namespace Utils {

// Interface of cameras steered by user input forwarded from the host.
class user_camera_t {
public:
    explicit user_camera_t(const std::shared_ptr<camera_t>& camera);
    virtual ~user_camera_t();

    virtual void process_cursore_movement(int x_pos, int y_pos) = 0;
    virtual void process_keyboard(std::array<bool, 256> key_buffer) = 0;
    virtual void process_wheel(int scrolls_count) = 0;

protected:
    // Radians per pixel of cursor movement; also the length of one pan step.
    float rotation_speed = 0.001f;
    // Distance along the direction vector per wheel step.
    float zoom_speed = 0.01f;
    std::shared_ptr<camera_t> camera;
};

}  // namespace Utils
}  // namespace TS
