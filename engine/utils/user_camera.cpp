/*
 * Stores the shared camera for derived controllers, sharing ownership with the caller.
 */
#include "engine/utils/user_camera.h"

namespace TS {
namespace Utils {

user_camera_t::user_camera_t(const std::shared_ptr<camera_t>& camera) : camera(camera) {}

user_camera_t::~user_camera_t() = default;

}  // namespace Utils
}  // namespace TS
