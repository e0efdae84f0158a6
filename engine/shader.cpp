/*
 * Compiles one GLSL stage in the constructor and keeps the GL name only on success, so a shader_t
 * that exists can be attached. Rewritten sources go through the same constructor and are found
 * again by their full text, in a map of weak handles guarded by a mutex.
 */
#include "engine/shader.h"

#include <iterator>

#include <glad/gl.h>

#include "engine/context.h"
#include "engine/shader_program_exception.h"
#include "engine/vertex_placement.h"

namespace TS {

namespace {

// Through GL_ARB_shader_objects when the driver offers it, the core query otherwise.
GLint compile_status(GLuint shader) {
    // Zero beforehand, so a query that writes nothing reads as a failed compile.
    GLint status = 0;
    if (glGetObjectParameterivARB != nullptr)
        glGetObjectParameterivARB(shader, GL_OBJECT_COMPILE_STATUS_ARB, &status);
    else
        glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    return status;
}

unsigned int gl_kind(shader_t::shader_type_t type) {
    switch (type) {
        case shader_t::FRAGMENT: return GL_FRAGMENT_SHADER;
        case shader_t::GEOMETRY: return GL_GEOMETRY_SHADER;
        case shader_t::VERTEX: break;
    }
    return GL_VERTEX_SHADER;
}

}  // namespace

shader_t::shader_t(const std::string& source, shader_type_t type) {
    require_current_context();
    owner = current_gl_group();
    const GLuint id = glCreateShader(gl_kind(type));
    const GLchar* text = source.c_str();
    glShaderSource(id, 1, &text, nullptr);
    glCompileShader(id);
    if (compile_status(id) != 0) {
        shader_id = id;
        // Going through c_str() cuts the text at its first NUL, as glShaderSource does with null
        // lengths, so the text examined is the text compiled.
        by_mvp = type == VERTEX && TS::places_by_mvp(std::string(source.c_str()));
        return;
    }
    GLchar log[1000] = {};
    glGetShaderInfoLog(id, 1000, nullptr, log);
    // Nothing owns the failed shader: delete it rather than leave it in the context.
    glDeleteShader(id);
    throw shader_program_exception_t(std::string("Troubles with compiling default shader! Message: ") + log);
}

shader_t::~shader_t() { release_gl_name(owner, gl_name_kind_t::shader, shader_id); }

std::shared_ptr<shader_t> shader_t::variant(const std::string& source, shader_type_t type) const {
    const gl_group_ref current = current_gl_group();
    // Only a shader of this one's share group may be handed to its programs.
    if (!current || !owner || !same_gl_group(owner.get(), current.get()))
        return std::make_shared<shader_t>(source, type);
    const std::lock_guard<std::mutex> lock(variants_mutex);
    for (auto entry = variants.begin(); entry != variants.end();)
        entry = entry->second.expired() ? variants.erase(entry) : std::next(entry);
    // For a new source operator[] leaves an empty entry; should the compile below throw, the next
    // call sweeps it out as expired.
    if (auto shared = variants[source].lock()) return shared;
    auto compiled = std::make_shared<shader_t>(source, type);
    variants[source] = compiled;
    return compiled;
}

}  // namespace TS
