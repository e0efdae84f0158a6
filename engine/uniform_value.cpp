#include "engine/uniform_value.h"

#include <cstring>
#include <stdexcept>
#include <utility>

#include <glad/gl.h>

#include "engine/draw_stats.h"

namespace TS {

namespace {

// The value being recorded on this thread, or null.
thread_local uniform_value_t* recording_into = nullptr;
thread_local bool recorded = false;

// Bytes per element of each call (a block counts bytes).
std::size_t element_bytes(uniform_value_t::call_t call) {
    using call_t = uniform_value_t::call_t;
    switch (call) {
        case call_t::f1: case call_t::i1: case call_t::ui1: return 4;
        case call_t::f2: return 8;
        case call_t::f3: return 12;
        case call_t::f4: case call_t::m2: return 16;
        case call_t::m3: return 36;
        case call_t::m4: return 64;
        case call_t::block: return 1;
    }
    return 0;
}

}  // namespace

bool uniform_value_t::recording() noexcept { return recording_into != nullptr; }

uniform_value_t uniform_value_t::record(const std::shared_ptr<variable_t>& variable, const std::function<void()>& set) {
    uniform_value_t value;
    value.variable_ = variable;
    struct recording_guard {
        explicit recording_guard(uniform_value_t* into) {
            recording_into = into;
            recorded = false;
        }
        ~recording_guard() { recording_into = nullptr; }
    } guard(&value);
    set();
    if (!recorded) throw std::invalid_argument("uniform [" + variable->name() + "] takes no value");
    return value;
}

void uniform_value_t::take(call_t call, const void* data, std::size_t count) {
    uniform_value_t& into = *recording_into;
    const std::size_t bytes = count * element_bytes(call);
    into.call = call;
    into.count = count;
    into.data.assign((bytes + 3) / 4, 0u);
    if (bytes) std::memcpy(into.data.data(), data, bytes);
    recorded = true;
}

void uniform_value_t::issue(const variable_t& variable, call_t call, const void* data, std::size_t count) {
    variable.engine_value_overwritten();
    ++thread_draw_stats().uniform_uploads;
    const GLint location = variable.location();
    const auto n = static_cast<GLsizei>(count);
    const auto* f = static_cast<const GLfloat*>(data);
    switch (call) {
        case call_t::f1: glUniform1fv(location, n, f); return;
        case call_t::f2: glUniform2fv(location, n, f); return;
        case call_t::f3: glUniform3fv(location, n, f); return;
        case call_t::f4: glUniform4fv(location, n, f); return;
        case call_t::i1: glUniform1iv(location, n, static_cast<const GLint*>(data)); return;
        case call_t::ui1: glUniform1uiv(location, n, static_cast<const GLuint*>(data)); return;
        case call_t::m2: glUniformMatrix2fv(location, n, GL_FALSE, f); return;
        case call_t::m3: glUniformMatrix3fv(location, n, GL_FALSE, f); return;
        case call_t::m4: glUniformMatrix4fv(location, n, GL_FALSE, f); return;
        case call_t::block:
            glUniformBlockBinding(variable.program(), variable.block_index(), variable.binding());
            glBindBufferBase(GL_UNIFORM_BUFFER, variable.block_index(), variable.buffer());
            glBufferData(GL_UNIFORM_BUFFER, static_cast<GLsizeiptr>(count), count ? data : nullptr, GL_DYNAMIC_DRAW);
            return;
    }
}

}  // namespace TS
