#pragma once
// Counts of the GL calls the engine makes, each counted where the engine makes
// the call, per thread: draw calls (glDrawArrays, glDrawElements), program
// binds (glUseProgram of a program), vertex-array binds, texture binds and
// uniform uploads (glUniform*, a block's store). Unbinding counts nothing.
// The counts run on from the thread's first call; a redraw keeps the difference
// its own calls made (tessor_t::draw_stats).

#include <cstdint>

namespace TS {

struct draw_stats_t {
    std::uint64_t draw_calls = 0;
    std::uint64_t program_binds = 0;
    std::uint64_t vertex_array_binds = 0;
    std::uint64_t texture_binds = 0;
    std::uint64_t uniform_uploads = 0;

    // What was counted since `earlier`, a copy of the same counts.
    draw_stats_t since(const draw_stats_t& earlier) const noexcept {
        return {draw_calls - earlier.draw_calls, program_binds - earlier.program_binds,
                vertex_array_binds - earlier.vertex_array_binds, texture_binds - earlier.texture_binds,
                uniform_uploads - earlier.uniform_uploads};
    }
};

// This thread's counts.
draw_stats_t& thread_draw_stats() noexcept;

}  // namespace TS
