#pragma once
// Uniform values on their way to GL, and the converters that make them.
//
// Every uniform has one converter, chosen from its GL type when discovery makes
// the variable (uniform_variable_t::converter): it says which kind of value the
// type takes (glUniform1f's, glUniformMatrix4fv's, ...) and whether several
// elements at once. A setter hands what it was given, as the kind of its C++
// type, to the variable's convert(), which checks it against the converter and
// answers the upload (uniform_data_t) or refuses with the setter's error; set()
// then uploads that to the program in use. The same convert() makes an
// object's own value of a uniform (uniform_value_t), kept to be uploaded before
// each of its draws with no checks left to make: so a value is taken exactly
// when the setter would take it, and refused with the setter's own error.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/shader_prog.h"
#include "engine/uniform_converter.h"

namespace TS {

class uniform_value_t {
public:
    using variable_t = shader_prog_t::uniform_variable_t;
    using call_t = uniform_call_t;

    // A copy of `data`, the answer of `variable`'s convert(). Throws
    // std::invalid_argument when it is nothing (a disabled variable).
    uniform_value_t(std::shared_ptr<variable_t> variable, const uniform_data_t& data);

    // The upload itself: `data` into `variable` of the program in use.
    static void issue(const variable_t& variable, const uniform_data_t& data);

    // Uploads the value into its variable of the program in use.
    void upload() const { issue(*variable_, {call, data.data(), count}); }
    const variable_t& variable() const { return *variable_; }

private:
    std::shared_ptr<variable_t> variable_;
    call_t call = call_t::f1;
    std::size_t count = 0;
    std::vector<std::uint32_t> data;  // 32-bit words of every kind of element
};

}  // namespace TS
