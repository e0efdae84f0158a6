#pragma once
// Whether the GL entry points the engine calls have been loaded. Every GL-touching
// operation checks this first, so a missing context shows up as an exception
// instead of a call through a null function pointer.

namespace TS {

namespace detail {
extern bool gl_entry_points_loaded;
[[noreturn]] void throw_gl_not_loaded();
}  // namespace detail

// Runs glewInit() against the current context. Returns true when a context is
// current and every entry point the engine needs is present (glewInit's own
// return code is not trusted: on EGL it reports a missing GLX display even
// though it has loaded everything).
bool load_gl_entry_points();

inline bool gl_loaded() noexcept { return detail::gl_entry_points_loaded; }

inline void require_gl() {
    if (!detail::gl_entry_points_loaded) detail::throw_gl_not_loaded();
}

// require_gl(), and a context current on the calling thread. Creating a GL object
// checks this: without a context the GL dispatcher's no-op stubs hand out name 0,
// and the object would live on with nothing behind it (or, for a replaced index
// buffer, drop the one it had without deleting it). Draws and uploads do not pay
// for the check: on such a thread they do nothing.
void require_current_context();

// Text of the error raised when GL work is asked for without loaded entry points.
extern const char* const gl_not_loaded_message;

// GL_ARB_shader_objects status query when present, the core query otherwise.
int shader_status(unsigned int shader, unsigned int pname);
int program_status(unsigned int program, unsigned int pname);

}  // namespace TS
