#pragma once
// The GL entry points the engine calls, looked up at run time: the engine links
// no GL library, so it runs on whichever the host's context came from (EGL,
// GLX, any GL dispatcher). Whether they have been loaded is checked by every
// GL-touching operation first, so a missing context shows up as an exception
// instead of a call through a null function pointer.
//
// They are loaded once per process, by the first load with a context current,
// and never written again: a second load on another thread would rewrite the
// table while the first thread calls through it. EGL and GLX both promise that
// what their get-proc-address returns does not depend on the context current
// (through glvnd every answer is a dispatch stub that finds the context at each
// call), so one table serves every context of either window system. What a
// context does support differs by its version; the table is loaded for the
// whole core API whatever the first context's version, and the engine asks the
// context it works in before calling anything beyond GL 3.3 (context.cpp).

#include <atomic>

namespace TS {

namespace detail {
extern std::atomic<bool> gl_entry_points_loaded;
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

// Loads the entry points, the first time, from the context current on this
// thread: through the get-proc-address of the window system whose context is
// current (EGL's, else GLX's), with the GL library's own exports behind it.
// Returns true when a context is current and every entry point the engine needs
// is present. Any thread may call it at any time.
bool load_gl_entry_points();

// Acquires: a thread that sees true sees the whole table.
inline bool gl_loaded() noexcept { return detail::gl_entry_points_loaded.load(std::memory_order_acquire); }

// Throws shader_program_exception_t saying that GL work needs a current context
// and an Engine constructed while it was current.
[[noreturn]] void throw_gl_not_loaded();

inline void require_gl() {
    if (!gl_loaded()) throw_gl_not_loaded();
}

}  // namespace TS
