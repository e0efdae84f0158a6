#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include <glm/mat2x2.hpp>
#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "engine/shader_prog.h"
#include "engine/uniform_converter.h"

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

    // What each setter below uploads, converted by the variable's GL type
    // (engine/uniform_value.h) with every check it makes: enabled (a disabled
    // variable takes nothing), then type, then location; a block's, enabled and
    // a buffer. Touches no GL.
    uniform_data_t convert(const glm::mat2& value) const { return single(uniform_call_t::m2, &value[0][0]); }
    uniform_data_t convert(const glm::mat3& value) const { return single(uniform_call_t::m3, &value[0][0]); }
    uniform_data_t convert(const glm::mat4& value) const { return single(uniform_call_t::m4, &value[0][0]); }
    uniform_data_t convert(const glm::vec2& value) const { return single(uniform_call_t::f2, &value[0]); }
    uniform_data_t convert(const glm::vec3& value) const { return single(uniform_call_t::f3, &value[0]); }
    uniform_data_t convert(const glm::vec4& value) const { return single(uniform_call_t::f4, &value[0]); }
    uniform_data_t convert(const float& value) const { return single(uniform_call_t::f1, &value); }
    uniform_data_t convert(const int& value) const { return single(uniform_call_t::i1, &value); }
    uniform_data_t convert(const int* values, std::size_t count) const {
        return several(uniform_call_t::i1, values, count);
    }
    uniform_data_t convert(const unsigned int* values, std::size_t count) const {
        return several(uniform_call_t::ui1, values, count);
    }
    uniform_data_t convert(const float* values, std::size_t count) const {
        return several(uniform_call_t::f1, values, count);
    }
    uniform_data_t convert(const glm::mat2* values, std::size_t count) const {
        return several(uniform_call_t::m2, values, count);
    }
    uniform_data_t convert(const glm::mat3* values, std::size_t count) const {
        return several(uniform_call_t::m3, values, count);
    }
    uniform_data_t convert(const glm::mat4* values, std::size_t count) const {
        return several(uniform_call_t::m4, values, count);
    }
    uniform_data_t convert(const glm::vec2* values, std::size_t count) const {
        return several(uniform_call_t::f2, values, count);
    }
    uniform_data_t convert(const glm::vec4* values, std::size_t count) const {
        return several(uniform_call_t::f4, values, count);
    }
    template <typename T>
    uniform_data_t convert(const std::vector<T>& values) const {
        static_assert(std::is_same<T, int>::value || std::is_same<T, float>::value ||
                          std::is_same<T, glm::vec2>::value || std::is_same<T, glm::vec3>::value ||
                          std::is_same<T, glm::vec4>::value,
                      "a uniform block takes ints, floats, vec2, vec3 or vec4");
        return block(values.data(), values.size() * sizeof(T));
    }

    // Value uploads: what convert() answers, into the program in use.
    void set(const glm::mat2& value) { upload(convert(value)); }
    void set(const glm::mat3& value) { upload(convert(value)); }
    void set(const glm::mat4& value) { upload(convert(value)); }
    void set(const glm::vec2& value) { upload(convert(value)); }
    void set(const glm::vec3& value) { upload(convert(value)); }
    void set(const glm::vec4& value) { upload(convert(value)); }
    void set(float value) { upload(convert(value)); }
    void set(int value) { upload(convert(value)); }
    void set(const int* values, std::size_t count) { upload(convert(values, count)); }
    void set(const unsigned int* values, std::size_t count) { upload(convert(values, count)); }
    void set(const float* values, std::size_t count) { upload(convert(values, count)); }
    // `count` consecutive elements of an array uniform, from its first element on.
    void set(const glm::mat2* values, std::size_t count) { upload(convert(values, count)); }
    void set(const glm::mat3* values, std::size_t count) { upload(convert(values, count)); }
    void set(const glm::mat4* values, std::size_t count) { upload(convert(values, count)); }
    void set(const glm::vec2* values, std::size_t count) { upload(convert(values, count)); }
    void set(const glm::vec4* values, std::size_t count) { upload(convert(values, count)); }

    // Block uploads: replace the block buffer's whole store with the elements.
    void set(const std::vector<int>& values) { upload(convert(values)); }
    void set(const std::vector<float>& values) { upload(convert(values)); }
    void set(const std::vector<glm::vec2>& values) { upload(convert(values)); }
    void set(const std::vector<glm::vec3>& values) { upload(convert(values)); }
    void set(const std::vector<glm::vec4>& values) { upload(convert(values)); }

    // Uploads what convert() answered into the program in use, after checking
    // that GL is loaded and the variable's context current.
    void upload(const uniform_data_t& data) const;

    // Chosen from its GL type at discovery.
    const uniform_converter_t& converter() const { return var_converter; }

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
    // Whether the engine uploads this uniform itself (engine/engine_values.h).
    bool engine_value() const noexcept { return engine_values != nullptr; }

    // Folding (shader_prog_t::fold_uniforms): whether an upload of `data` is to
    // reach GL. Not when the program as linked now has this uniform as a
    // constant of that very value, nor when it declares the uniform without
    // using it (the value is kept here for when a later link uses it again). A
    // folded uniform given another value has its program relinked with it live
    // first. Always, and at once, for a program that folds nothing.
    bool pass_upload(const uniform_data_t& data) const {
        return folding_program == nullptr || pass_folded_upload(data);
    }

private:
    friend class shader_prog_t;
    bool pass_folded_upload(const uniform_data_t& data) const;

    uniform_data_t single(uniform_call_t call, const void* data) const { return several(call, data, 1, true); }
    uniform_data_t several(uniform_call_t call, const void* data, std::size_t count, bool single = false) const;
    uniform_data_t block(const void* data, std::size_t bytes) const;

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
    const uniform_converter_t& var_converter;
    gl_group_ref owner;
    std::shared_ptr<engine_values_t> engine_values;
    std::uint8_t engine_slot = 0;
    // Set by the program while it may fold uniforms, cleared when it is
    // released (a handle may outlive it). `kept` holds the value of every
    // element, as words, while GL holds none: folded, unused, or across a relink.
    shader_prog_t* folding_program = nullptr;
    mutable bool folded_ = false;
    mutable bool unused_ = false;
    mutable std::vector<std::uint32_t> kept;
};

}  // namespace TS
