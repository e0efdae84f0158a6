#include "engine/gl_loader.h"

#include <dlfcn.h>

#include <cstring>
#include <mutex>

#include <glad/gl.h>

#include "engine/shader_program_exception.h"

namespace TS {

namespace detail {
std::atomic<bool> gl_entry_points_loaded{false};
}  // namespace detail

const char* const egl_libraries[] = {"libEGL.so.1", "libEGL.so", nullptr};
const char* const glx_libraries[] = {"libGLX.so.0", "libGL.so.1", "libGL.so", nullptr};
const char* const gl_libraries[] = {"libOpenGL.so.0", "libGL.so.1", "libOpenGL.so", "libGL.so", nullptr};

void* loaded_library_symbol(const char* const* libraries, const char* name) noexcept {
    for (const char* const* library = libraries; *library != nullptr; ++library) {
        // RTLD_NOLOAD: only a library the process has loaded already. Its handle
        // is kept open on purpose, so the symbol stays valid.
        if (void* handle = dlopen(*library, RTLD_LAZY | RTLD_NOLOAD))
            if (void* found = dlsym(handle, name)) return found;
    }
    return dlsym(RTLD_DEFAULT, name);
}

void throw_gl_not_loaded() {
    throw shader_program_exception_t(
        "OpenGL is not available: a current OpenGL context is needed, and an Engine must be "
        "constructed while it is current");
}

namespace {

bool required_entry_points_present() {
    const void* const required[] = {
        reinterpret_cast<const void*>(glGenBuffers),
        reinterpret_cast<const void*>(glBindBuffer),
        reinterpret_cast<const void*>(glBufferData),
        reinterpret_cast<const void*>(glBufferSubData),
        reinterpret_cast<const void*>(glMapBufferRange),
        reinterpret_cast<const void*>(glUnmapBuffer),
        reinterpret_cast<const void*>(glDeleteBuffers),
        reinterpret_cast<const void*>(glBindBufferBase),
        reinterpret_cast<const void*>(glGenVertexArrays),
        reinterpret_cast<const void*>(glBindVertexArray),
        reinterpret_cast<const void*>(glDeleteVertexArrays),
        reinterpret_cast<const void*>(glEnableVertexAttribArray),
        reinterpret_cast<const void*>(glDisableVertexAttribArray),
        reinterpret_cast<const void*>(glVertexAttribPointer),
        reinterpret_cast<const void*>(glCreateShader),
        reinterpret_cast<const void*>(glShaderSource),
        reinterpret_cast<const void*>(glCompileShader),
        reinterpret_cast<const void*>(glGetShaderiv),
        reinterpret_cast<const void*>(glGetShaderInfoLog),
        reinterpret_cast<const void*>(glDeleteShader),
        reinterpret_cast<const void*>(glCreateProgram),
        reinterpret_cast<const void*>(glAttachShader),
        reinterpret_cast<const void*>(glDetachShader),
        reinterpret_cast<const void*>(glLinkProgram),
        reinterpret_cast<const void*>(glGetProgramiv),
        reinterpret_cast<const void*>(glGetProgramInfoLog),
        reinterpret_cast<const void*>(glDeleteProgram),
        reinterpret_cast<const void*>(glUseProgram),
        reinterpret_cast<const void*>(glGetActiveUniform),
        reinterpret_cast<const void*>(glGetUniformLocation),
        reinterpret_cast<const void*>(glGetActiveUniformBlockName),
        reinterpret_cast<const void*>(glGetActiveUniformBlockiv),
        reinterpret_cast<const void*>(glGetUniformBlockIndex),
        reinterpret_cast<const void*>(glUniformBlockBinding),
        reinterpret_cast<const void*>(glUniformMatrix2fv),
        reinterpret_cast<const void*>(glUniformMatrix3fv),
        reinterpret_cast<const void*>(glUniformMatrix4fv),
        reinterpret_cast<const void*>(glUniform2fv),
        reinterpret_cast<const void*>(glUniform3fv),
        reinterpret_cast<const void*>(glUniform4fv),
        reinterpret_cast<const void*>(glUniform1f),
        reinterpret_cast<const void*>(glUniform1i),
        reinterpret_cast<const void*>(glUniform1iv),
        reinterpret_cast<const void*>(glUniform1uiv),
        reinterpret_cast<const void*>(glUniform1fv),
    };
    for (const void* entry_point : required)
        if (entry_point == nullptr) return false;
    return true;
}

using get_current_t = void* (*)();
using get_proc_address_t = GLADapiproc (*)(const char* name);

// The get-proc-address of the window system whose context is current, chosen
// when the entry points are loaded; null when neither EGL nor GLX has one.
get_proc_address_t window_system_lookup = nullptr;

get_proc_address_t current_window_system_lookup() {
    struct window_system_t {
        const char* const* libraries;
        const char* current_context;
        const char* get_proc_address;
    };
    static const window_system_t window_systems[] = {
        {egl_libraries, "eglGetCurrentContext", "eglGetProcAddress"},
        {glx_libraries, "glXGetCurrentContext", "glXGetProcAddressARB"},
    };
    for (const window_system_t& system : window_systems) {
        const auto current =
            reinterpret_cast<get_current_t>(loaded_library_symbol(system.libraries, system.current_context));
        if (current != nullptr && current() != nullptr)
            return reinterpret_cast<get_proc_address_t>(
                loaded_library_symbol(system.libraries, system.get_proc_address));
    }
    return nullptr;
}

GLADapiproc look_up(const char* name) {
    if (window_system_lookup != nullptr)
        if (GLADapiproc found = window_system_lookup(name)) return found;
    // Core entry points a window system's lookup may leave to the GL library.
    return reinterpret_cast<GLADapiproc>(loaded_library_symbol(gl_libraries, name));
}

// glad loads the entry points of the versions up to the one the context names
// in its version string: during the load, glGetString answers the highest
// version glad knows, so that the table holds every core entry point whatever
// the first context's version (a later context may have a higher one).
PFNGLGETSTRINGPROC real_get_string = nullptr;

const GLubyte* GLAD_API_PTR version_for_whole_api(GLenum name) {
    static const GLubyte highest[] = "4.6";
    return name == GL_VERSION ? highest : real_get_string(name);
}

GLADapiproc look_up_for_whole_api(const char* name) {
    if (std::strcmp(name, "glGetString") == 0) return reinterpret_cast<GLADapiproc>(version_for_whole_api);
    return look_up(name);
}

}  // namespace

bool load_gl_entry_points() {
    if (!gl_loaded()) {
        static std::mutex loading;
        const std::lock_guard<std::mutex> lock(loading);
        if (!gl_loaded()) {
            window_system_lookup = current_window_system_lookup();
            const auto get_string = reinterpret_cast<PFNGLGETSTRINGPROC>(look_up("glGetString"));
            // Null when no context is current, through any GL dispatcher.
            if (get_string == nullptr || get_string(GL_VERSION) == nullptr) return false;
            real_get_string = get_string;
            const bool loaded = gladLoadGL(look_up_for_whole_api) != 0 && required_entry_points_present();
            glad_glGetString = get_string;
            if (loaded) detail::gl_entry_points_loaded.store(true, std::memory_order_release);
            return loaded;
        }
    }
    // Loaded before, maybe from another context: the table serves this one too.
    return glGetString(GL_VERSION) != nullptr;
}

}  // namespace TS
