#pragma once
// Forward declarations of the engine's classes and the callback type they share.

#include <functional>
#include <memory>

namespace TS {

class tessor_t;
class frame_t;
class scene_t;
class object_t;
class buffer_t;
class texture_t;
class shader_t;
class shader_prog_t;
class camera_t;
class gl_state_t;
class draw_record_t;
class engine_values_t;
class builtin_objects_t;
struct shader_program_exception_t;

// Called with an object's own program while that program is current.
using uniforms_callback_t = std::function<void(const std::shared_ptr<shader_prog_t>&)>;

namespace Utils {
class user_camera_t;
class user_mouse_camera_t;
}  // namespace Utils

}  // namespace TS
