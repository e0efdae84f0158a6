/*
 * Checks values given to a uniform, holds back uploads that a folded program does not need, and
 * passes the others on to GL. A setter goes through convert() into several() or block(), then
 * upload(), then uniform_value_t::issue(), which calls back into pass_upload(). The checked data
 * still points at the caller's memory, so it must be uploaded or copied before that memory goes.
 */
#include "engine/uniform_variable.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/context.h"
#include "engine/engine_values.h"
#include "engine/gl_loader.h"
#include "engine/shader_program_exception.h"
#include "engine/uniform_value.h"

namespace TS {

using uniform_variable_t = shader_prog_t::uniform_variable_t;

// The owner is whichever share group is current now, so construction has to happen with the
// program's context current.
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
      var_converter(uniform_converter(description.type)),
      owner(current_gl_group()) {}

uniform_variable_t::~uniform_variable_t() { release_gl_name(owner, gl_name_kind_t::buffer, var_buffer); }

void uniform_variable_t::watch_engine_value(std::shared_ptr<engine_values_t> values, std::uint8_t slot) {
    engine_values = std::move(values);
    engine_slot = slot;
}

// Does nothing for a variable that watch_engine_value() was not called on.
void uniform_variable_t::engine_value_overwritten() const noexcept {
    if (engine_values) engine_values->forget(static_cast<engine_values_t::slot_t>(engine_slot));
}

// A sampler refuses the pointer form even with a count of 1, because only single() passes `single`
// as true.
uniform_data_t uniform_variable_t::several(uniform_call_t call, const void* data, std::size_t count,
                                           bool single) const {
    if (!var_enabled) return {};
    if (!var_converter.takes(call, single))
        throw shader_program_exception_t("Bad uniform variable [" + var_name + "] type!");
    if (var_location < 0) throw shader_program_exception_t("Uniform [" + var_name + "] not present!");
    return {call, data, count};
}

uniform_data_t uniform_variable_t::block(const void* data, std::size_t bytes) const {
    if (!var_enabled) return {};
    // A plain variable has no buffer: uploading would write into buffer 0.
    if (var_buffer == 0) throw shader_program_exception_t("Uniform [" + var_name + "] is not a uniform block!");
    return {uniform_call_t::block, data, bytes};
}

bool uniform_variable_t::pass_folded_upload(const uniform_data_t& data) const {
    if ((!folded_ && !unused_) || data.call == uniform_call_t::block || data.nothing()) return true;
    // Limits the comparison to what is kept: 8 floats sent to a float[4] compare as 4 words, and a
    // shorter upload compares just the first elements.
    const std::size_t words = std::min(kept.size(), data.count * element_words(data.call));
    if (folded_) {
        // Compares bits, not numbers, so -0.0 against a folded 0.0 counts as a change and causes a
        // relink.
        if (std::memcmp(kept.data(), data.data, words * sizeof(std::uint32_t)) == 0) return false;
        folding_program->unfold(*this);
    }
    // Read after unfold(), since a relink can change which uniforms the program uses.
    if (!unused_) return true;
    // Elements past those given keep their earlier values, as they would in GL.
    std::memcpy(kept.data(), data.data, words * sizeof(std::uint32_t));
    return false;
}

// Returns for a disabled variable before the context checks, so setting one needs no GL.
void uniform_variable_t::upload(const uniform_data_t& data) const {
    if (data.nothing()) return;
    require_gl();
    require_own_context_in_draw(owner.get(), "UniformVariable");
    uniform_value_t::issue(*this, data);
}

}  // namespace TS
