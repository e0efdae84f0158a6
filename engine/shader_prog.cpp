#include "engine/shader_prog.h"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include <glad/gl.h>

#include "engine/context.h"
#include "engine/engine_values.h"
#include "engine/gl_loader.h"
#include "engine/shader.h"
#include "engine/shader_program_exception.h"
#include "engine/vertex_layout.h"

namespace TS {

namespace {

// Through GL_ARB_shader_objects when the driver offers it, the core query otherwise.
GLint link_status(GLuint program) {
    GLint status = 0;
    if (glGetObjectParameterivARB != nullptr)
        glGetObjectParameterivARB(program, GL_OBJECT_LINK_STATUS_ARB, &status);
    else
        glGetProgramiv(program, GL_LINK_STATUS, &status);
    return status;
}

}  // namespace

const char* const shader_prog_t::default_vertex_source =
    "#version 420\n"
    "layout ( location = " TESSOR_LOCATION_TEXT(TESSOR_LOCATION_POSITION) " )in vec3 pos;\n"
    "layout ( location = " TESSOR_LOCATION_TEXT(TESSOR_LOCATION_COLOR) " )in vec3 col;\n"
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

template <typename F>
void shader_prog_t::for_each_distinct_shader(F&& action) const {
    // The same shader given in two slots is attached once: attaching it again
    // would only leave GL_INVALID_OPERATION in the context for the host to trip on.
    const shader_t* seen[3] = {};
    std::size_t seen_count = 0;
    for (const auto* shader : {&vertex_shader, &fragment_shader, &geometry_shader}) {
        if (!*shader || std::find(seen, seen + seen_count, shader->get()) != seen + seen_count) continue;
        seen[seen_count++] = shader->get();
        action((*shader)->id());
    }
}

shader_prog_t::shader_prog_t(const std::shared_ptr<shader_t>& vertex_shader,
                             const std::shared_ptr<shader_t>& fragment_shader,
                             const std::shared_ptr<shader_t>& geometry_shader)
    : vertex_shader(vertex_shader), fragment_shader(fragment_shader), geometry_shader(geometry_shader) {
    if (!vertex_shader && !fragment_shader && !geometry_shader)
        throw shader_program_exception_t("All shaders not initialized. Exception from shader program creation.");
    for (const auto* shader : {&vertex_shader, &fragment_shader, &geometry_shader})
        if (*shader) require_own_context((*shader)->gl_group().get(), "Shader");
    require_current_context();
    owner = current_gl_group();
    program_id = glCreateProgram();
    for_each_distinct_shader([this](unsigned int shader) { glAttachShader(program_id, shader); });
    glLinkProgram(program_id);
    try {
        if (link_status(program_id) == 0) {
            GLchar log[1000] = {};
            glGetProgramInfoLog(program_id, 1000, nullptr, log);
            throw shader_program_exception_t(std::string("Error linked shader programm. Info: [") + log + "]");
        }
        discover_uniforms();
        engine_values_ = engine_values_t::find(uniform_table);
        // Any slot may hold the geometry stage; the output type exists only where one is linked.
        bool has_geometry = false;
        int vertex_stages = 0;
        for_each_distinct_shader([&has_geometry, &vertex_stages](unsigned int shader) {
            GLint type = 0;
            glGetShaderiv(shader, GL_SHADER_TYPE, &type);
            has_geometry = has_geometry || type == GL_GEOMETRY_SHADER;
            vertex_stages += type == GL_VERTEX_SHADER ? 1 : 0;
        });
        if (has_geometry) {
            GLint output = 0;
            glGetProgramiv(program_id, GL_GEOMETRY_OUTPUT_TYPE, &output);
            sizes_points_ = output == GL_POINTS;
        }
        // Only the vertex slot's shader is read: no other vertex or geometry
        // stage may move what it placed.
        if (vertex_shader && vertex_shader->places_by_mvp() && vertex_stages == 1 && !has_geometry) {
            const auto mvp = uniform_table.find("mvp");
            by_mvp = mvp != uniform_table.end() && mvp->second && mvp->second->type() == GL_FLOAT_MAT4 &&
                     mvp->second->size() == 1 && mvp->second->location() >= 0 &&
                     glGetAttribLocation(program_id, "pos") == 0;
        }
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

    // Names at their full length: a cut name would have no location.
    GLint max_uniform_name = 0;
    glGetProgramiv(program_id, GL_ACTIVE_UNIFORM_MAX_LENGTH, &max_uniform_name);
    std::vector<GLchar> name_buffer(static_cast<std::size_t>(max_uniform_name) + 1, '\0');
    std::vector<std::string> names(static_cast<std::size_t>(count));
    std::vector<GLenum> types(static_cast<std::size_t>(count), 0);

    for (GLint i = 0; i < count; ++i) {
        const auto index = static_cast<std::size_t>(i);
        GLint size = 0;
        name_buffer[0] = '\0';
        glGetActiveUniform(program_id, static_cast<GLuint>(i), static_cast<GLsizei>(name_buffer.size()), nullptr,
                           &size, &types[index], name_buffer.data());
        names[index] = name_buffer.data();
        const GLint location = glGetUniformLocation(program_id, name_buffer.data());
        // Without a location a uniform is a block member (found with its block
        // below) or something nothing can be uploaded through, such as an atomic counter.
        if (location != -1) {
            uniform_variable_t::description_t plain;
            plain.name = names[index];
            plain.type = types[index];
            plain.program = program_id;
            plain.location = location;
            plain.size = size;
            uniform_table[names[index]] = std::make_shared<uniform_variable_t>(std::move(plain));
        }
    }

    // Blocks are taken from the driver's own list rather than paired with the
    // location-less uniforms in turn: drivers do not list block members in block
    // order, a block may have several members, and the elements of a block array
    // share one member entry.
    GLint blocks = 0;
    glGetProgramiv(program_id, GL_ACTIVE_UNIFORM_BLOCKS, &blocks);
    GLint max_block_name = 0;
    glGetProgramiv(program_id, GL_ACTIVE_UNIFORM_BLOCK_MAX_NAME_LENGTH, &max_block_name);
    std::vector<GLchar> block_buffer(static_cast<std::size_t>(max_block_name) + 1, '\0');

    for (GLint b = 0; b < blocks; ++b) {
        const auto block = static_cast<GLuint>(b);
        block_buffer[0] = '\0';
        glGetActiveUniformBlockName(program_id, block, static_cast<GLsizei>(block_buffer.size()), nullptr,
                                    block_buffer.data());
        const std::string name(block_buffer.data());

        // The block's variable carries the type of its first listed member.
        GLint members = 0;
        glGetActiveUniformBlockiv(program_id, block, GL_UNIFORM_BLOCK_ACTIVE_UNIFORMS, &members);
        std::vector<GLint> member_indices(static_cast<std::size_t>(std::max(members, 0)));
        if (!member_indices.empty())
            glGetActiveUniformBlockiv(program_id, block, GL_UNIFORM_BLOCK_ACTIVE_UNIFORM_INDICES,
                                      member_indices.data());
        std::size_t first = names.size();
        for (const GLint member : member_indices)
            if (member >= 0 && static_cast<std::size_t>(member) < first) first = static_cast<std::size_t>(member);
        const GLenum type = first < names.size() ? types[first] : GL_NONE;

        const GLuint block_index = glGetUniformBlockIndex(program_id, block_buffer.data());
        if (block_index == GL_INVALID_INDEX)
            throw shader_program_exception_t("Impossible to determine the position of the parameters: " +
                                             (first < names.size() ? names[first] : name));

        uniform_variable_t::description_t block_variable;
        block_variable.name = name;
        block_variable.type = type;
        block_variable.program = program_id;
        block_variable.block_index = block_index;
        block_variable.binding = block_index;
        glGenBuffers(1, &block_variable.buffer);
        uniform_table[name] = std::make_shared<uniform_variable_t>(std::move(block_variable));
    }
}

void shader_prog_t::release() noexcept {
    if (program_id != 0 && gl_loaded()) {
        const gl_group_ref current = current_gl_group();
        // Elsewhere the deletion waits in the queue; deleting a program detaches its shaders then.
        if (!owner || (current && same_gl_group(owner.get(), current.get())))
            for_each_distinct_shader([this](unsigned int shader) { glDetachShader(program_id, shader); });
        release_gl_name(owner, gl_name_kind_t::program, program_id);
    }
    program_id = 0;
    uniform_table.clear();
    engine_values_.reset();
    geometry_shader.reset();
    fragment_shader.reset();
    vertex_shader.reset();
}

shader_prog_t::~shader_prog_t() { release(); }

void shader_prog_t::bind() const {
    require_own_context(owner.get(), "ShaderProg");
    require_gl();
    glUseProgram(program_id);
}

void shader_prog_t::unbind() const {
    require_own_context(owner.get(), "ShaderProg");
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
