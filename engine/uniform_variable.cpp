#include "engine/uniform_variable.h"

#include <utility>

#include <glad/gl.h>
#include <glm/gtc/type_ptr.hpp>

#include "engine/context.h"
#include "engine/engine_values.h"
#include "engine/gl_loader.h"
#include "engine/shader_program_exception.h"
#include "engine/uniform_value.h"

namespace TS {

using uniform_variable_t = shader_prog_t::uniform_variable_t;
using call_t = uniform_value_t::call_t;

namespace {
// Every upload of a setter, once its checks have passed: to GL, or into the
// value being recorded (engine/uniform_value.h).
void put(const uniform_variable_t& variable, call_t call, const void* data, std::size_t count) {
    if (uniform_value_t::recording())
        uniform_value_t::take(call, data, count);
    else
        uniform_value_t::issue(variable, call, data, count);
}
}  // namespace

uniform_variable_t::uniform_variable_t(description_t description)
    : var_name(std::move(description.name)),
      var_location(description.location),
      var_buffer(description.buffer),
      var_block_index(description.block_index),
      var_binding(description.binding),
      var_type(description.type),
      var_enabled(true),
      var_program(description.program),
      var_size(description.size),
      owner(current_gl_group()) {}

uniform_variable_t::~uniform_variable_t() { release_gl_name(owner, gl_name_kind_t::buffer, var_buffer); }

void uniform_variable_t::watch_engine_value(std::shared_ptr<engine_values_t> values, std::uint8_t slot) {
    engine_values = std::move(values);
    engine_slot = slot;
}

void uniform_variable_t::engine_value_overwritten() const noexcept {
    if (engine_values) engine_values->forget(static_cast<engine_values_t::slot_t>(engine_slot));
}

bool uniform_variable_t::check(bool type_matches) const {
    if (!var_enabled) return false;
    if (!type_matches) throw shader_program_exception_t("Bad uniform variable [" + var_name + "] type!");
    if (var_location < 0) throw shader_program_exception_t("Uniform [" + var_name + "] not present!");
    // A value recorded for later touches no GL now.
    if (uniform_value_t::recording()) return true;
    require_gl();
    require_own_context_in_draw(owner.get(), "UniformVariable");
    return true;
}

bool uniform_variable_t::check_type(unsigned int expected) const { return check(var_type == expected); }

bool uniform_variable_t::check_int_type() const {
    return check(var_type == GL_INT || var_type == GL_SAMPLER_2D || var_type == GL_SAMPLER_CUBE);
}

void uniform_variable_t::set(const glm::mat2& value) {
    if (check_type(GL_FLOAT_MAT2)) put(*this, call_t::m2, glm::value_ptr(value), 1);
}

void uniform_variable_t::set(const glm::mat3& value) {
    if (check_type(GL_FLOAT_MAT3)) put(*this, call_t::m3, glm::value_ptr(value), 1);
}

void uniform_variable_t::set(const glm::mat4& value) {
    if (check_type(GL_FLOAT_MAT4)) put(*this, call_t::m4, glm::value_ptr(value), 1);
}

void uniform_variable_t::set(const glm::vec2& value) {
    if (check_type(GL_FLOAT_VEC2)) put(*this, call_t::f2, glm::value_ptr(value), 1);
}

void uniform_variable_t::set(const glm::vec3& value) {
    if (check_type(GL_FLOAT_VEC3)) put(*this, call_t::f3, glm::value_ptr(value), 1);
}

void uniform_variable_t::set(const glm::vec4& value) {
    if (check_type(GL_FLOAT_VEC4)) put(*this, call_t::f4, glm::value_ptr(value), 1);
}

void uniform_variable_t::set(float value) {
    if (check_type(GL_FLOAT)) put(*this, call_t::f1, &value, 1);
}

void uniform_variable_t::set(int value) {
    if (check_int_type()) put(*this, call_t::i1, &value, 1);
}

void uniform_variable_t::set(const int* values, std::size_t count) {
    if (check_type(GL_INT)) put(*this, call_t::i1, values, count);
}

void uniform_variable_t::set(const unsigned int* values, std::size_t count) {
    if (check_type(GL_UNSIGNED_INT)) put(*this, call_t::ui1, values, count);
}

void uniform_variable_t::set(const float* values, std::size_t count) {
    if (check_type(GL_FLOAT)) put(*this, call_t::f1, values, count);
}

void uniform_variable_t::set(const glm::mat2* values, std::size_t count) {
    if (check_type(GL_FLOAT_MAT2))
        put(*this, call_t::m2, glm::value_ptr(*values), count);
}

void uniform_variable_t::set(const glm::mat3* values, std::size_t count) {
    if (check_type(GL_FLOAT_MAT3))
        put(*this, call_t::m3, glm::value_ptr(*values), count);
}

void uniform_variable_t::set(const glm::mat4* values, std::size_t count) {
    if (check_type(GL_FLOAT_MAT4))
        put(*this, call_t::m4, glm::value_ptr(*values), count);
}

void uniform_variable_t::set(const glm::vec2* values, std::size_t count) {
    if (check_type(GL_FLOAT_VEC2)) put(*this, call_t::f2, glm::value_ptr(*values), count);
}

void uniform_variable_t::set(const glm::vec4* values, std::size_t count) {
    if (check_type(GL_FLOAT_VEC4)) put(*this, call_t::f4, glm::value_ptr(*values), count);
}

void uniform_variable_t::upload_block(const void* data, std::size_t bytes) {
    if (!var_enabled) return;
    // A plain variable has no buffer: uploading would write into buffer 0.
    if (var_buffer == 0) throw shader_program_exception_t("Uniform [" + var_name + "] is not a uniform block!");
    if (!uniform_value_t::recording()) {
        require_gl();
        require_own_context_in_draw(owner.get(), "UniformVariable");
    }
    put(*this, call_t::block, data, bytes);
}

void uniform_variable_t::set(const std::vector<int>& values) {
    upload_block(values.data(), values.size() * sizeof(int));
}

void uniform_variable_t::set(const std::vector<float>& values) {
    upload_block(values.data(), values.size() * sizeof(float));
}

void uniform_variable_t::set(const std::vector<glm::vec2>& values) {
    upload_block(values.data(), values.size() * sizeof(glm::vec2));
}

void uniform_variable_t::set(const std::vector<glm::vec3>& values) {
    upload_block(values.data(), values.size() * sizeof(glm::vec3));
}

void uniform_variable_t::set(const std::vector<glm::vec4>& values) {
    upload_block(values.data(), values.size() * sizeof(glm::vec4));
}

}  // namespace TS
