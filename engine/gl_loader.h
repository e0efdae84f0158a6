#pragma once
// The GL entry points the engine calls, looked up at run time: the engine links
// no GL library, so it runs on whichever the host's context came from (EGL,
// GLX, any GL dispatcher). Whether they have been loaded is checked by every
// GL-touching operation first, so a missing context shows up as an exception
// instead of a call through a null function pointer.

namespace TS {

namespace detail {
extern bool gl_entry_points_loaded;
}  // namespace detail

// The libraries of a GL runtime, by the names the runtime packages install:
// the versioned ones first, since the plain .so names come only with the
// development packages. Each list ends with a null.
extern const char* const egl_libraries[];
extern const char* const glx_libraries[];
extern const char* const gl_libraries[];

// `name` from the first of `libraries` that the process has loaded already (none
// is loaded by this: the host has chosen its window system), else from the
// process's global scope; null when nothing has it.
void* loaded_library_symbol(const char* const* libraries, const char* name) noexcept;

// Loads the entry points from the context current on this thread: through the
// get-proc-address of the window system whose context is current (EGL's, else
// GLX's), with the GL library's own exports behind it. Returns true when a
// context is current and every entry point the engine needs is present.
bool load_gl_entry_points();

inline bool gl_loaded() noexcept { return detail::gl_entry_points_loaded; }

// Throws shader_program_exception_t saying that GL work needs a current context
// and an Engine constructed while it was current.
[[noreturn]] void throw_gl_not_loaded();

inline void require_gl() {
    if (!detail::gl_entry_points_loaded) throw_gl_not_loaded();
}

}  // namespace TS
