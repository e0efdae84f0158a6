/*
 * Keeps checked uniform values for later draws and makes the GL calls that upload them. Setters
 * and stored values both end in issue(), which makes no checks of its own: the data must come from
 * convert(), with the right context current and the program in use.
 */
#include "engine/uniform_value.h"

#include <cstring>
#include <stdexcept>
#include <utility>

#include <glad/gl.h>

#include "engine/draw_stats.h"
#include "engine/uniform_variable.h"

namespace TS {

uniform_value_t::uniform_value_t(std::shared_ptr<variable_t> variable, const uniform_data_t& given)
    : variable_(std::move(variable)), call(given.call), count(given.count) {
    // The message reads variable_, because the parameter has already been moved from.
    if (given.nothing()) throw std::invalid_argument("uniform [" + variable_->name() + "] takes no value");
    const std::size_t bytes = count * element_bytes(call);
    // Rounds up to whole words: 5 bytes take (5 + 3) / 4 = 2 words, the spare bytes staying zero.
    data.assign((bytes + 3) / 4, 0u);
    if (bytes) std::memcpy(data.data(), given.data, bytes);
}

void uniform_value_t::issue(const variable_t& variable, const uniform_data_t& given) {
    // Comes before any GL call because it may relink the program. An upload stopped here is not
    // counted and leaves the engine's values as they were.
    if (!variable.pass_upload(given)) return;
    variable.engine_value_overwritten();
    ++thread_draw_stats().uniform_uploads;
    const GLint location = variable.location();
    const auto n = static_cast<GLsizei>(given.count);
    const void* data = given.data;
    const auto* f = static_cast<const GLfloat*>(data);
    switch (given.call) {
        case call_t::f1: glUniform1fv(location, n, f); return;
        case call_t::f2: glUniform2fv(location, n, f); return;
        case call_t::f3: glUniform3fv(location, n, f); return;
        case call_t::f4: glUniform4fv(location, n, f); return;
        case call_t::i1: glUniform1iv(location, n, static_cast<const GLint*>(data)); return;
        case call_t::ui1: glUniform1uiv(location, n, static_cast<const GLuint*>(data)); return;
        // GL_FALSE means no transposing: glm stores matrices by column, as GL expects.
        case call_t::m2: glUniformMatrix2fv(location, n, GL_FALSE, f); return;
        case call_t::m3: glUniformMatrix3fv(location, n, GL_FALSE, f); return;
        case call_t::m4: glUniformMatrix4fv(location, n, GL_FALSE, f); return;
        case call_t::block:
            glUniformBlockBinding(variable.program(), variable.block_index(), variable.binding());
            glBindBufferBase(GL_UNIFORM_BUFFER, variable.block_index(), variable.buffer());
            // glBindBufferBase also sets the general GL_UNIFORM_BUFFER binding, so this replaces
            // the store of the variable's own buffer. An empty vector leaves a store of size 0.
            glBufferData(GL_UNIFORM_BUFFER, static_cast<GLsizeiptr>(given.count), given.count ? data : nullptr,
                         GL_DYNAMIC_DRAW);
            return;
        case call_t::none: return;
    }
}

}  // namespace TS
