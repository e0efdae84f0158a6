#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/mat2x2.hpp>
#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "engine/shader_prog.h"

namespace TS {

// One uniform of a linked program (a plain variable, with a location) or one of
// its uniform blocks (location -1, with a buffer of its own). Created only by the
// program's discovery and held through shared handles, never copied or moved; a
// block variable owns and deletes its buffer.
class shader_prog_t::uniform_variable_t {
public:
    // What discovery found out about one uniform or uniform block. A plain
    // variable has a location and no buffer; a block variable has location -1
    // and the buffer discovery made for it.
    struct description_t {
        std::string name;
        unsigned int type = 0;
        unsigned int program = 0;
        int location = -1;
        // Elements of an array uniform, 1 for any other.
        int size = 1;
        unsigned int buffer = 0;
        unsigned int block_index = 0;
        unsigned int binding = 0;
    };

    explicit uniform_variable_t(description_t description);
    ~uniform_variable_t();
    uniform_variable_t(const uniform_variable_t&) = delete;
    uniform_variable_t& operator=(const uniform_variable_t&) = delete;

    // Value uploads: check enabled, then type, then location; act on the current program.
    void set(const glm::mat2& value);
    void set(const glm::mat3& value);
    void set(const glm::mat4& value);
    void set(const glm::vec2& value);
    void set(const glm::vec3& value);
    void set(const glm::vec4& value);
    void set(float value);
    void set(int value);
    void set(const int* values, std::size_t count);
    void set(const unsigned int* values, std::size_t count);
    void set(const float* values, std::size_t count);
    // `count` consecutive elements of an array uniform, from its first element on.
    void set(const glm::mat2* values, std::size_t count);
    void set(const glm::mat3* values, std::size_t count);
    void set(const glm::mat4* values, std::size_t count);
    void set(const glm::vec2* values, std::size_t count);
    void set(const glm::vec4* values, std::size_t count);

    // Block uploads: replace the block buffer's whole store with the elements.
    void set(const std::vector<int>& values);
    void set(const std::vector<float>& values);
    void set(const std::vector<glm::vec2>& values);
    void set(const std::vector<glm::vec3>& values);
    void set(const std::vector<glm::vec4>& values);

    const std::string& name() const { return var_name; }
    int location() const { return var_location; }
    unsigned int buffer() const { return var_buffer; }
    unsigned int block_index() const { return var_block_index; }
    unsigned int binding() const { return var_binding; }
    unsigned int type() const { return var_type; }
    bool enabled() const { return var_enabled; }
    unsigned int program() const { return var_program; }
    int size() const { return var_size; }
    // The share group of its program (and its block's buffer).
    const gl_group_ref& gl_group() const { return owner; }

    // This uniform is one of the engine's values (engine/engine_values.h) in
    // `values`, which must forget what it uploaded when anything else uploads here.
    void watch_engine_value(std::shared_ptr<engine_values_t> values, std::uint8_t slot);
    // Tells the engine's values that an upload other than their own went here.
    void engine_value_overwritten() const noexcept;

private:
    bool check_type(unsigned int expected) const;
    bool check_int_type() const;
    bool check(bool type_matches) const;
    void upload_block(const void* data, std::size_t bytes);

    std::string var_name;
    int var_location = -1;
    unsigned int var_buffer = 0;
    unsigned int var_block_index = 0;
    unsigned int var_binding = 0;
    unsigned int var_type = 0;
    // Part of the variable's documented fields, in their documented order: a
    // disabled variable would ignore every set, though discovery enables all.
    bool var_enabled = true;
    unsigned int var_program = 0;
    int var_size = 1;
    gl_group_ref owner;
    std::shared_ptr<engine_values_t> engine_values;
    std::uint8_t engine_slot = 0;
};

}  // namespace TS
