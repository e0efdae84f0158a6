#include "engine/uniform_variable.h"

#include <utility>

#include <glad/gl.h>
#include <glm/gtc/type_ptr.hpp>

#include "engine/context.h"
#include "engine/gl_loader.h"
#include "engine/shader_program_exception.h"

namespace TS {

using uniform_variable_t = shader_prog_t::uniform_variable_t;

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

bool uniform_variable_t::check(bool type_matches) const {
    if (!var_enabled) return false;
    if (!type_matches) throw shader_program_exception_t("Bad uniform variable [" + var_name + "] type!");
    if (var_location < 0) throw shader_program_exception_t("Uniform [" + var_name + "] not present!");
    require_gl();
    require_own_context_in_draw(owner.get(), "UniformVariable");
    return true;
}

bool uniform_variable_t::check_type(unsigned int expected) const { return check(var_type == expected); }

bool uniform_variable_t::check_int_type() const {
    return check(var_type == GL_INT || var_type == GL_SAMPLER_2D || var_type == GL_SAMPLER_CUBE);
}

void uniform_variable_t::set(const glm::mat2& value) {
    if (check_type(GL_FLOAT_MAT2)) glUniformMatrix2fv(var_location, 1, GL_FALSE, glm::value_ptr(value));
}

void uniform_variable_t::set(const glm::mat3& value) {
    if (check_type(GL_FLOAT_MAT3)) glUniformMatrix3fv(var_location, 1, GL_FALSE, glm::value_ptr(value));
}

void uniform_variable_t::set(const glm::mat4& value) {
    if (check_type(GL_FLOAT_MAT4)) glUniformMatrix4fv(var_location, 1, GL_FALSE, glm::value_ptr(value));
}

void uniform_variable_t::set(const glm::vec2& value) {
    if (check_type(GL_FLOAT_VEC2)) glUniform2fv(var_location, 1, glm::value_ptr(value));
}

void uniform_variable_t::set(const glm::vec3& value) {
    if (check_type(GL_FLOAT_VEC3)) glUniform3fv(var_location, 1, glm::value_ptr(value));
}

void uniform_variable_t::set(const glm::vec4& value) {
    if (check_type(GL_FLOAT_VEC4)) glUniform4fv(var_location, 1, glm::value_ptr(value));
}

void uniform_variable_t::set(float value) {
    if (check_type(GL_FLOAT)) glUniform1f(var_location, value);
}

void uniform_variable_t::set(int value) {
    if (check_int_type()) glUniform1i(var_location, value);
}

void uniform_variable_t::set(const int* values, std::size_t count) {
    if (check_type(GL_INT)) glUniform1iv(var_location, static_cast<GLsizei>(count), values);
}

void uniform_variable_t::set(const unsigned int* values, std::size_t count) {
    if (check_type(GL_UNSIGNED_INT)) glUniform1uiv(var_location, static_cast<GLsizei>(count), values);
}

void uniform_variable_t::set(const float* values, std::size_t count) {
    if (check_type(GL_FLOAT)) glUniform1fv(var_location, static_cast<GLsizei>(count), values);
}

void uniform_variable_t::set(const glm::mat2* values, std::size_t count) {
    if (check_type(GL_FLOAT_MAT2))
        glUniformMatrix2fv(var_location, static_cast<GLsizei>(count), GL_FALSE, glm::value_ptr(*values));
}

void uniform_variable_t::set(const glm::mat3* values, std::size_t count) {
    if (check_type(GL_FLOAT_MAT3))
        glUniformMatrix3fv(var_location, static_cast<GLsizei>(count), GL_FALSE, glm::value_ptr(*values));
}

void uniform_variable_t::set(const glm::mat4* values, std::size_t count) {
    if (check_type(GL_FLOAT_MAT4))
        glUniformMatrix4fv(var_location, static_cast<GLsizei>(count), GL_FALSE, glm::value_ptr(*values));
}

void uniform_variable_t::set(const glm::vec2* values, std::size_t count) {
    if (check_type(GL_FLOAT_VEC2)) glUniform2fv(var_location, static_cast<GLsizei>(count), glm::value_ptr(*values));
}

void uniform_variable_t::set(const glm::vec4* values, std::size_t count) {
    if (check_type(GL_FLOAT_VEC4)) glUniform4fv(var_location, static_cast<GLsizei>(count), glm::value_ptr(*values));
}

void uniform_variable_t::upload_block(const void* data, std::size_t bytes) {
    if (!var_enabled) return;
    // A plain variable has no buffer: uploading would write into buffer 0.
    if (var_buffer == 0) throw shader_program_exception_t("Uniform [" + var_name + "] is not a uniform block!");
    require_gl();
    require_own_context_in_draw(owner.get(), "UniformVariable");
    glUniformBlockBinding(var_program, var_block_index, var_binding);
    glBindBufferBase(GL_UNIFORM_BUFFER, var_block_index, var_buffer);
    glBufferData(GL_UNIFORM_BUFFER, static_cast<GLsizeiptr>(bytes), bytes ? data : nullptr, GL_DYNAMIC_DRAW);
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
