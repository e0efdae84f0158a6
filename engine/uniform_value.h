#pragma once
// A value of one uniform kept to be uploaded later: an object's own value of a
// uniform of its program (object_t::set_uniform_value), uploaded before each of
// its draws with no checks left to make.
//
// A value is made by recording: the uniform's setter runs with every check it
// makes (type, location, element count), and instead of calling GL it hands
// over what it would have uploaded. So a value is taken exactly when the
// setter would take it, and refused with the setter's own error.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/shader_prog.h"

namespace TS {

class uniform_value_t {
public:
    using variable_t = shader_prog_t::uniform_variable_t;
    // The GL upload a setter makes: glUniform* of one kind, or a block's store.
    enum class call_t : std::uint8_t { f1, f2, f3, f4, i1, ui1, m2, m3, m4, block };

    // Runs `set`, which calls setters of `variable` only, and keeps what the last
    // of them would have uploaded. Throws what `set` throws; std::invalid_argument
    // when it uploaded nothing (a disabled variable).
    static uniform_value_t record(const std::shared_ptr<variable_t>& variable, const std::function<void()>& set);

    // Whether a setter runs inside record() on this thread, and the hand-over.
    static bool recording() noexcept;
    static void take(call_t call, const void* data, std::size_t count);

    // The upload itself: `count` elements (bytes for a block) at `data` into
    // `variable` of the program in use.
    static void issue(const variable_t& variable, call_t call, const void* data, std::size_t count);

    // Uploads the value into its variable of the program in use.
    void upload() const { issue(*variable_, call, data.data(), count); }
    const variable_t& variable() const { return *variable_; }

private:
    uniform_value_t() = default;

    std::shared_ptr<variable_t> variable_;
    call_t call = call_t::f1;
    std::size_t count = 0;
    std::vector<std::uint32_t> data;  // 32-bit words of every kind of element
};

}  // namespace TS
