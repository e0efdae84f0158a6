#pragma once
// The per-object values the engine gives a program for an object drawn with its
// scene's camera (the scene_camera step), besides "mvp", each only where the
// program declares it with this type:
//
//   model            mat4  the object's model matrix
//   normal_matrix    mat3  the inverse transpose of the model matrix's upper 3×3
//   camera_position  vec3  the camera's position, in world space
//   view             mat4  the camera's view matrix
//   projection       mat4  the camera's projection matrix
//   viewport_size    vec2  the camera's width and height in pixels (as resized)
//
// A uniform by one of these names of another type, or an array, is left alone.
//
// Each program keeps what the engine last uploaded into each of them, and the
// engine uploads a value only when it differs from that. Uniform values belong
// to the program object, which every context of its share group sees, so one
// record per program holds for all of them. Every other upload into one of
// these uniforms (a UniformVariable's setter, an object's own value) goes
// through uniform_value_t::issue, which makes the program forget what it had
// there, so the engine's next draw uploads its value again. A uniforms callback
// may call GL itself: once one has run, every program forgets what it had
// (forget_everywhere()). Uploads the host makes with GL calls of its own
// outside a callback are not noticed.

#include <array>
#include <cstdint>
#include <memory>

#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>

#include "engine/shader_prog.h"

namespace TS {

class engine_values_t {
public:
    enum slot_t : std::uint8_t { model, normal_matrix, camera_position, view, projection, viewport_size, slot_count };

    // The engine values `uniforms` declares, or null when it declares none. Each
    // variable found is told (uniform_variable_t::watch_engine_value) so that
    // other uploads into it are seen.
    static std::shared_ptr<engine_values_t> find(const shader_prog_t::uniform_table_t& uniforms);

    // Uploads, into the program in use (the one they were found in), the values
    // that differ from those it last got from the engine.
    void upload(camera_t& camera, const glm::mat4& model_matrix, const glm::mat3& normal) const;
    bool declares(slot_t slot) const { return locations[slot] >= 0; }

    // Another upload went into this slot's uniform: its value is no longer known.
    void forget(slot_t slot) noexcept { known &= static_cast<std::uint8_t>(~(1u << slot)); }

    // Something may have written into any program's uniforms (a callback ran).
    static void forget_everywhere() noexcept;

    // The inverse transpose of the upper 3×3 of `model_matrix`.
    static glm::mat3 normal_matrix_of(const glm::mat4& model_matrix);

private:
    std::array<int, slot_count> locations{{-1, -1, -1, -1, -1, -1}};
    mutable std::array<std::array<float, 16>, slot_count> last{};
    mutable std::uint8_t known = 0;  // bit per slot: `last` holds what the program has
    mutable std::uint64_t known_since = 0;  // the forget_everywhere() count `known` holds for
};

}  // namespace TS
