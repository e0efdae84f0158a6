#include "engine/gl_loader.h"

#include <GL/glew.h>

#include "engine/shader_program_exception.h"

namespace TS {

namespace detail {
bool gl_entry_points_loaded = false;
}  // namespace detail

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

}  // namespace

bool load_gl_entry_points() {
    glewInit();
    // glGetString is exported by libGL itself, so it is safe to call before loading;
    // it returns null when no context is current.
    const bool context_current = glGetString(GL_VERSION) != nullptr;
    const bool loaded = context_current && required_entry_points_present();
    if (loaded) detail::gl_entry_points_loaded = true;
    return loaded;
}

}  // namespace TS
