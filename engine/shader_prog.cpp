#include "engine/shader_prog.h"

#include <utility>
#include <vector>

#include <GL/glew.h>

#include "engine/gl_loader.h"
#include "engine/shader.h"
#include "engine/shader_program_exception.h"

namespace TS {

const char* const shader_prog_t::default_vertex_source =
    "#version 420\n"
    "layout ( location = 0 )in vec3 pos;\n"
    "layout ( location = 3 )in vec3 col;\n"
    "out vec3 out_col;\n"
    "uniform mat4 mvp;\n"
    "void main()\n"
    "{\n"
    "   out_col = col;\n"
    "   gl_Position = mvp * vec4(pos, 1.0f);\n"
    "}";

const char* const shader_prog_t::default_fragment_source =
    "#version 420\n"
    "in vec3 out_col;\n"
    "layout ( location = 0 ) out vec4 color;\n"
    "void main()\n"
    "{\n"
    "   color = vec4(out_col, 1.0f);\n"
    "}";

shader_prog_t::shader_prog_t(const std::shared_ptr<shader_t>& vertex_shader,
                             const std::shared_ptr<shader_t>& fragment_shader,
                             const std::shared_ptr<shader_t>& geometry_shader)
    : vertex_shader(vertex_shader), fragment_shader(fragment_shader), geometry_shader(geometry_shader) {
    if (!vertex_shader && !fragment_shader && !geometry_shader)
        throw shader_program_exception_t("All shaders not initialized. Exception from shader program creation.");
    require_gl();
    program_id = glCreateProgram();
    for (const auto* shader : {&vertex_shader, &fragment_shader, &geometry_shader})
        if (*shader) glAttachShader(program_id, (*shader)->id());
    glLinkProgram(program_id);
    try {
        if (program_status(program_id, GL_OBJECT_LINK_STATUS_ARB) == 0) {
            GLchar log[1000] = {};
            glGetProgramInfoLog(program_id, 1000, nullptr, log);
            throw shader_program_exception_t(std::string("Error linked shader programm. Info: [") + log + "]");
        }
        discover_uniforms();
    } catch (...) {
        // A failed construction leaves nothing behind in the context.
        release();
        throw;
    }
}

void shader_prog_t::discover_uniforms() {
    GLint count = 0;
    glGetProgramiv(program_id, GL_ACTIVE_UNIFORMS, &count);
    if (count <= 0) return;

    GLint max_uniform_name = 0;
    glGetProgramiv(program_id, GL_ACTIVE_UNIFORM_MAX_LENGTH, &max_uniform_name);
    GLint max_block_name = 0;
    glGetProgramiv(program_id, GL_ACTIVE_UNIFORM_BLOCK_MAX_NAME_LENGTH, &max_block_name);
    std::vector<GLchar> uniform_name(static_cast<std::size_t>(max_uniform_name) + 1, '\0');
    std::vector<GLchar> block_name(static_cast<std::size_t>(max_block_name) + 1, '\0');

    for (GLint i = 0; i < count; ++i) {
        const auto index = static_cast<GLuint>(i);
        GLint size = 0;
        GLenum type = 0;
        uniform_name[0] = '\0';
        glGetActiveUniform(program_id, index, static_cast<GLsizei>(uniform_name.size()), nullptr, &size, &type,
                           uniform_name.data());
        const std::string name(uniform_name.data());
        const GLint location = glGetUniformLocation(program_id, uniform_name.data());
        if (location != -1) {
            uniform_table[name] = std::make_shared<uniform_variable_t>(name, location, 0u, 0u, 0u, type, program_id);
            continue;
        }

        // Ask the driver which block the uniform belongs to: drivers do not list
        // block members in block order, so counting blocks would mismatch them.
        GLint owning_block = -1;
        glGetActiveUniformsiv(program_id, 1, &index, GL_UNIFORM_BLOCK_INDEX, &owning_block);
        if (owning_block < 0) continue;  // not in a block (an atomic counter, say): nothing to upload through

        block_name[0] = '\0';
        glGetActiveUniformBlockName(program_id, static_cast<GLuint>(owning_block),
                                    static_cast<GLsizei>(block_name.size()), nullptr, block_name.data());
        const std::string block(block_name.data());
        const GLuint block_index = glGetUniformBlockIndex(program_id, block_name.data());
        if (block_index == GL_INVALID_INDEX)
            throw shader_program_exception_t("Impossible to determine the position of the parameters: " + name);
        if (uniform_table.count(block) != 0) continue;  // one entry per block, whatever its member count

        GLuint buffer = 0;
        glGenBuffers(1, &buffer);
        uniform_table[block] =
            std::make_shared<uniform_variable_t>(block, -1, buffer, block_index, block_index, type, program_id);
    }
}

void shader_prog_t::release() noexcept {
    if (program_id != 0 && gl_loaded()) {
        for (const auto* shader : {&vertex_shader, &fragment_shader, &geometry_shader})
            if (*shader) glDetachShader(program_id, (*shader)->id());
        glDeleteProgram(program_id);
    }
    program_id = 0;
    uniform_table.clear();
    geometry_shader.reset();
    fragment_shader.reset();
    vertex_shader.reset();
}

shader_prog_t::~shader_prog_t() { release(); }

shader_prog_t::shader_prog_t(shader_prog_t&& other) noexcept
    : program_id(std::exchange(other.program_id, 0)),
      vertex_shader(std::move(other.vertex_shader)),
      fragment_shader(std::move(other.fragment_shader)),
      geometry_shader(std::move(other.geometry_shader)),
      uniform_table(std::move(other.uniform_table)) {}

void shader_prog_t::bind() const {
    require_gl();
    glUseProgram(program_id);
}

void shader_prog_t::unbind() const {
    require_gl();
    glUseProgram(0);
}

std::shared_ptr<shader_prog_t> shader_prog_t::create_default() {
    auto fragment = std::make_shared<shader_t>(default_fragment_source, shader_t::FRAGMENT);
    auto vertex = std::make_shared<shader_t>(default_vertex_source, shader_t::VERTEX);
    return std::make_shared<shader_prog_t>(vertex, fragment, nullptr);
}

std::shared_ptr<shader_prog_t::uniform_variable_t> shader_prog_t::uniform_variable(const std::string& name) const {
    const auto found = uniform_table.find(name);
    if (found == uniform_table.end()) return nullptr;
    return found->second;
}

}  // namespace TS
