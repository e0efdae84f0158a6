/*
 * Matches a program's uniforms by name and type against a fixed table, then uploads at each draw
 * only the values whose bytes changed. find() runs first and records the locations; upload() then
 * walks the same slots, comparing each value with the copy kept from its last upload. The tables
 * here and the value list in upload() are all indexed by slot_t, so their orders must agree. A
 * process-wide counter lets one call invalidate every record: each record notices the new count at
 * its next upload.
 */
#include "engine/engine_values.h"

#include <atomic>
#include <cstddef>
#include <cstring>

#include <glad/gl.h>
#include <glm/gtc/type_ptr.hpp>
#include <glm/matrix.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "engine/camera.h"
#include "engine/draw_stats.h"
#include "engine/uniform_variable.h"

namespace TS {

namespace {
std::atomic<std::uint64_t> forgotten_everywhere{0};

struct declaration_t {
    const char* name;
    unsigned int type;
};
constexpr declaration_t declarations[engine_values_t::slot_count] = {
    {"model", GL_FLOAT_MAT4},     {"normal_matrix", GL_FLOAT_MAT3}, {"camera_position", GL_FLOAT_VEC3},
    {"view", GL_FLOAT_MAT4},      {"projection", GL_FLOAT_MAT4},    {"viewport_size", GL_FLOAT_VEC2},
};
// Floats compared and copied per slot; none may exceed the 16 that a row of `last` holds. A
// normal_matrix takes 9 floats, 36 bytes.
constexpr std::size_t float_counts[engine_values_t::slot_count] = {16, 9, 3, 16, 16, 2};
}  // namespace

void engine_values_t::forget_everywhere() noexcept {
    forgotten_everywhere.fetch_add(1, std::memory_order_relaxed);
}

std::shared_ptr<engine_values_t> engine_values_t::find(const shader_prog_t::uniform_table_t& uniforms) {
    std::shared_ptr<engine_values_t> values;
    for (std::uint8_t slot = 0; slot < slot_count; ++slot) {
        const auto found = uniforms.find(declarations[slot].name);
        if (found == uniforms.end() || !found->second) continue;
        const auto& variable = *found->second;
        // Size 1 rules out arrays, and a negative location means there is nothing glUniform* could
        // write to.
        if (variable.type() != declarations[slot].type || variable.location() < 0 || variable.size() != 1) continue;
        // Created at the first match, so a program that declares none of the names yields null.
        if (!values) values = std::make_shared<engine_values_t>();
        values->locations[slot] = variable.location();
        found->second->watch_engine_value(values, static_cast<slot_t>(slot));
    }
    return values;
}

glm::mat3 engine_values_t::normal_matrix_of(const glm::mat4& model_matrix) {
    // Keeps normals perpendicular under uneven scaling: a scale of 2 along x becomes 0.5 along x
    // here.
    return glm::transpose(glm::inverse(glm::mat3(model_matrix)));
}

void engine_values_t::upload(camera_t& camera, const glm::mat4& model_matrix, const glm::mat3& normal) const {
    // Relaxed order is enough, since the count publishes no other data.
    const std::uint64_t since = forgotten_everywhere.load(std::memory_order_relaxed);
    if (since != known_since) {
        known = 0;
        known_since = since;
    }
    // Valid together once the product is (camera_t keeps them so).
    camera.cached_model_view_projection_matrix();
    const glm::vec3 position = camera.pos();
    const glm::vec2 size(static_cast<float>(camera.width()), static_cast<float>(camera.height()));
    const float* const values[slot_count] = {
        glm::value_ptr(model_matrix), glm::value_ptr(normal), glm::value_ptr(position),
        glm::value_ptr(camera.cached_view_matrix()), glm::value_ptr(camera.cached_projection_matrix()),
        glm::value_ptr(size),
    };
    for (std::uint8_t slot = 0; slot < slot_count; ++slot) {
        const GLint location = locations[slot];
        if (location < 0) continue;
        const std::size_t bytes = float_counts[slot] * sizeof(float);
        const auto bit = static_cast<std::uint8_t>(1u << slot);
        // The bit is tested first because `last` means nothing until an upload fills it. Bytes are
        // compared, so 0.0 and -0.0 count as different and merely cost an upload.
        if ((known & bit) && std::memcmp(last[slot].data(), values[slot], bytes) == 0) continue;
        switch (slot) {
            case model:
            case view:
            case projection: glUniformMatrix4fv(location, 1, GL_FALSE, values[slot]); break;
            case normal_matrix: glUniformMatrix3fv(location, 1, GL_FALSE, values[slot]); break;
            case camera_position: glUniform3fv(location, 1, values[slot]); break;
            // Only viewport_size gets here, as the loop stops before slot_count.
            default: glUniform2fv(location, 1, values[slot]); break;
        }
        ++thread_draw_stats().uniform_uploads;
        std::memcpy(last[slot].data(), values[slot], bytes);
        known |= bit;
    }
}

}  // namespace TS
