#pragma once
// Whether the GL entry points the engine calls have been loaded. Every GL-touching
// operation checks this first, so a missing context shows up as an exception
// instead of a call through a null function pointer.

namespace TS {

namespace detail {
extern bool gl_entry_points_loaded;
}  // namespace detail

// Runs glewInit() against the current context. Returns true when a context is
// current and every entry point the engine needs is present (glewInit's own
// return code is not trusted: on EGL it reports a missing GLX display even
// though it has loaded everything).
bool load_gl_entry_points();

inline bool gl_loaded() noexcept { return detail::gl_entry_points_loaded; }

// Throws shader_program_exception_t saying that GL work needs a current context
// and an Engine constructed while it was current.
[[noreturn]] void throw_gl_not_loaded();

inline void require_gl() {
    if (!detail::gl_entry_points_loaded) throw_gl_not_loaded();
}

}  // namespace TS
