/*
 * Links up to three shaders into one GL program, lists its active uniforms and blocks in
 * uniform_table, and can relink that same program with chosen uniforms turned into constants.
 * fold_uniforms() checks and notes names; link_folded() picks those whose values qualify and calls
 * relink(); unfold() relinks without one of them. Linking resets uniform values, so
 * keep_live_values() first reads them into the variables' kept words and restore_kept_values()
 * writes them back afterwards. When a folded link fails or moves a uniform, the first shaders are
 * linked again and give_up_folding() drops the requests.
 */
#include "engine/shader_prog.h"

#include <algorithm>
#include <cstddef>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

#include <glad/gl.h>

#include "engine/context.h"
#include "engine/engine_values.h"
#include "engine/gl_loader.h"
#include "engine/shader.h"
#include "engine/shader_program_exception.h"
#include "engine/uniform_folding.h"
#include "engine/vertex_layout.h"

namespace TS {

namespace {

// Through GL_ARB_shader_objects when the driver offers it, the core query otherwise.
GLint link_status(GLuint program) {
    // Stays 0, which counts as not linked, if the query writes nothing.
    GLint status = 0;
    if (glGetObjectParameterivARB != nullptr)
        glGetObjectParameterivARB(program, GL_OBJECT_LINK_STATUS_ARB, &status);
    else
        glGetProgramiv(program, GL_LINK_STATUS, &status);
    return status;
}

}  // namespace

// The names mvp and pos are the ones the constructor looks up when it decides by_mvp.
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

// The stages are joined by the name out_col, so renaming it means changing both texts.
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
    // Only the first seen_count places are searched, and an empty slot is passed over before
    // anything is dereferenced.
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
    // These checks come before glCreateProgram, so a refusal here has no program name to delete.
    for (const auto* shader : {&vertex_shader, &fragment_shader, &geometry_shader})
        if (*shader) require_own_context((*shader)->gl_group().get(), "Shader");
    require_current_context();
    owner = current_gl_group();
    program_id = glCreateProgram();
    for_each_distinct_shader([this](unsigned int shader) { glAttachShader(program_id, shader); });
    glLinkProgram(program_id);
    // A constructor that throws gets no destructor call, so from here on the catch block has to
    // release the program and the block buffers' variables itself.
    try {
        if (link_status(program_id) == 0) {
            GLchar log[1000] = {};
            glGetProgramInfoLog(program_id, 1000, nullptr, log);
            throw shader_program_exception_t(std::string("Error linked shader programm. Info: [") + log + "]");
        }
        discover_uniforms();
        // Reads uniform_table, so it has to follow discover_uniforms().
        engine_values_ = engine_values_t::find(uniform_table);
        // Any slot may hold the geometry stage; the output type exists only where one is linked.
        bool has_geometry = false;
        int vertex_stages = 0;
        // The kinds are asked of GL, not taken from the slots: a vertex shader in the vertex slot
        // and a different one in the fragment slot give vertex_stages 2, which rules by_mvp out.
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
            // The source test made at compile time is not enough. The link must also show mvp as
            // one active mat4 that can be uploaded through a location, and pos must have ended up
            // at attribute 0.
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
    // Returning before the blocks are read loses nothing: members of active blocks are listed
    // among the active uniforms, so a count of 0 means there are no blocks either.
    if (count <= 0) return;

    // Names at their full length: a cut name would have no location.
    GLint max_uniform_name = 0;
    glGetProgramiv(program_id, GL_ACTIVE_UNIFORM_MAX_LENGTH, &max_uniform_name);
    // The extra character keeps the buffer non-empty, and so name_buffer[0] valid, even when the
    // driver reports a longest name of 0.
    std::vector<GLchar> name_buffer(static_cast<std::size_t>(max_uniform_name) + 1, '\0');
    // names and types are filled for every active uniform, also those without a location, because
    // the block queries below refer to members by this same index.
    std::vector<std::string> names(static_cast<std::size_t>(count));
    std::vector<GLenum> types(static_cast<std::size_t>(count), 0);

    for (GLint i = 0; i < count; ++i) {
        const auto index = static_cast<std::size_t>(i);
        GLint size = 0;
        // Emptied each time, so a query that writes nothing gives an empty name and not the
        // previous uniform's.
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
        // Starts one past the end, meaning no member found, and drops to the smallest valid index.
        // With 5 uniforms and members 4 and 2 it goes 5, 4, 2, and the block takes types[2]; with
        // no members it stays 5 and the type is GL_NONE.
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
        // The binding point is the block's own index, so two blocks of one program do not share a
        // point: block 0 uses 0, block 1 uses 1. Blocks of different programs can have the same
        // number.
        block_variable.binding = block_index;
        glGenBuffers(1, &block_variable.buffer);
        uniform_table[name] = std::make_shared<uniform_variable_t>(std::move(block_variable));
    }
}

// Serves both the destructor and a failed constructor, so it has to cope with a half-filled
// object. Setting program_id to 0 makes a second call skip the GL part.
void shader_prog_t::release() noexcept {
    if (program_id != 0 && gl_loaded()) {
        const gl_group_ref current = current_gl_group();
        // Elsewhere the deletion waits in the queue; deleting a program detaches its shaders then.
        if (!owner || (current && same_gl_group(owner.get(), current.get()))) detach_shaders();
        release_gl_name(owner, gl_name_kind_t::program, program_id);
    }
    program_id = 0;
    // Handles of the variables may outlive the program: they upload as any variable again.
    for (const auto& entry : uniform_table) {
        entry.second->folding_program = nullptr;
        entry.second->folded_ = entry.second->unused_ = false;
    }
    // The shader handles go after the program: GL keeps a deleted shader alive while it is
    // attached, so dropping them once it has been detached lets its name be freed at once.
    folded_stages.clear();
    stages.clear();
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

// The name must match GL's listing exactly: an array declared as weights is found as "weights[0]",
// and asking for "weights" returns null. Callers that accept the bare name add the suffix
// themselves, as fold_uniforms() does.
std::shared_ptr<shader_prog_t::uniform_variable_t> shader_prog_t::uniform_variable(const std::string& name) const {
    const auto found = uniform_table.find(name);
    if (found == uniform_table.end()) return nullptr;
    return found->second;
}

}  // namespace TS

namespace TS {

namespace {

using variable_ptr = std::shared_ptr<shader_prog_t::uniform_variable_t>;

// The name an array's declaration has: without the "[0]" GL lists it with.
std::string declared_name(const std::string& name) {
    // Cuts at the first bracket: "weights[0]" becomes "weights", and "lights[1].pos" becomes
    // "lights", the name that stands in the declaration.
    const std::size_t bracket = name.find('[');
    return bracket == std::string::npos ? name : name.substr(0, bracket);
}

// The error text in fold_uniforms() spells this list out, so a type added here must be added there
// too.
bool foldable_type(unsigned int type) {
    return type == GL_FLOAT || type == GL_FLOAT_VEC2 || type == GL_FLOAT_VEC3 || type == GL_FLOAT_VEC4 ||
           type == GL_INT || type == GL_UNSIGNED_INT;
}

// Any GL kind other than fragment and geometry is compiled as a vertex shader, the same default as
// in shader_t.
shader_t::shader_type_t shader_kind(unsigned int gl_type) {
    if (gl_type == GL_FRAGMENT_SHADER) return shader_t::FRAGMENT;
    if (gl_type == GL_GEOMETRY_SHADER) return shader_t::GEOMETRY;
    return shader_t::VERTEX;
}

}  // namespace

// Asks the driver what is attached and does not go by the three slots, because after a folded link
// the attached shaders are the rewritten ones in folded_stages.
void shader_prog_t::detach_shaders() {
    GLint count = 0;
    glGetProgramiv(program_id, GL_ATTACHED_SHADERS, &count);
    if (count <= 0) return;
    std::vector<GLuint> attached(static_cast<std::size_t>(count));
    glGetAttachedShaders(program_id, count, nullptr, attached.data());
    for (const GLuint shader : attached) glDetachShader(program_id, shader);
}

// Checks and records only; the program is not relinked until link_folded() runs. All refusals come
// before the first change to stages or foldable, so a call that throws leaves earlier requests as
// they were.
void shader_prog_t::fold_uniforms(const std::vector<std::string>& names) {
    require_own_context(owner.get(), "ShaderProg");
    require_gl();
    // Every uniform is checked, not just the named ones, since a relink affects the whole program
    // and each value must be one that can be read out and written back.
    for (const auto& entry : uniform_table) {
        const uniform_variable_t& variable = *entry.second;
        if (variable.buffer() != 0)
            throw std::invalid_argument("fold_uniforms(): the program has the uniform block '" + variable.name() +
                                        "', whose binding a relink would not keep");
        if (variable.converter().call == uniform_call_t::none)
            throw std::invalid_argument("fold_uniforms(): the program's uniform '" + variable.name() +
                                        "' has a type whose value a relink would not keep");
    }
    std::vector<std::string> found;
    for (const std::string& name : names) {
        auto variable = uniform_variable(name);
        // Lets an array be asked for by its declared name: "weights" fails, then "weights[0]" is
        // found. The listed name is what goes into found, because link_folded() compares against
        // variable.name().
        if (!variable) variable = uniform_variable(name + "[0]");
        if (!variable)
            throw std::invalid_argument("fold_uniforms(): the program has no active uniform named '" + name + "'");
        if (variable->name().find('.') != std::string::npos)
            throw std::invalid_argument("fold_uniforms(): '" + name +
                                        "' is a member of a structure, which cannot be folded");
        if (variable->name() == "mvp" || variable->engine_value())
            throw std::invalid_argument("fold_uniforms(): '" + name +
                                        "' is given by the engine for every object, so it cannot be folded");
        if (!foldable_type(variable->type()))
            throw std::invalid_argument("fold_uniforms(): the uniform '" + name + "' is a " +
                                        variable->converter().glsl_name +
                                        "; only float, vec2, vec3, vec4, int and uint uniforms can be folded");
        found.push_back(variable->name());
    }
    // Read once and kept: later folds start again from these first texts, never from an already
    // rewritten one. shader_t does not hold its source, so it is fetched from GL.
    if (stages.empty()) {
        for (const auto* shader : {&vertex_shader, &fragment_shader, &geometry_shader}) {
            if (!*shader || std::any_of(stages.begin(), stages.end(),
                                        [&](const stage_t& stage) { return stage.shader == *shader; }))
                continue;
            const GLuint id = (*shader)->id();
            GLint type = 0;
            glGetShaderiv(id, GL_SHADER_TYPE, &type);
            GLint length = 0;
            glGetShaderiv(id, GL_SHADER_SOURCE_LENGTH, &length);
            // GL's length counts the terminating NUL and is 0 for a shader without source; the
            // minimum of 1 keeps the text terminated in that case too.
            std::vector<GLchar> text(static_cast<std::size_t>(std::max(length, 1)), '\0');
            glGetShaderSource(id, static_cast<GLsizei>(text.size()), nullptr, text.data());
            stages.push_back({*shader, static_cast<unsigned int>(type), std::string(text.data())});
        }
    }
    // Requests add up over calls, each name once; unfold() and give_up_folding() are what take
    // them away.
    for (const std::string& name : found)
        if (std::find(foldable.begin(), foldable.end(), name) == foldable.end()) foldable.push_back(name);
    fold_asked = !foldable.empty();
}

std::vector<std::string> shader_prog_t::folded_uniforms() const {
    std::vector<std::string> names;
    for (const auto& entry : uniform_table)
        if (entry.second->folded_) names.push_back(entry.first);
    return names;
}

// Has to run before any link, which would wipe the values. Folded and unused variables are
// skipped, as the present link has no uniform to read for them: their kept words already are the
// value, and reading would destroy it.
void shader_prog_t::keep_live_values() {
    for (const auto& entry : uniform_table) {
        uniform_variable_t& variable = *entry.second;
        if (variable.location() < 0 || variable.folded_ || variable.unused_) continue;
        // A vec3 array of 4 elements gets 3 * 4 = 12 words. Element 2 then starts at word 6 and is
        // read from location + 2, as GL gives the elements of an array consecutive locations.
        const std::size_t per_element = element_words(variable.converter().call);
        variable.kept.assign(per_element * static_cast<std::size_t>(std::max(variable.size(), 1)), 0u);
        for (int element = 0; element < variable.size(); ++element) {
            std::uint32_t* words = variable.kept.data() + per_element * static_cast<std::size_t>(element);
            const GLint location = variable.location() + element;
            switch (variable.converter().call) {
                case uniform_call_t::i1: glGetUniformiv(program_id, location, reinterpret_cast<GLint*>(words)); break;
                case uniform_call_t::ui1: glGetUniformuiv(program_id, location, words); break;
                // Covers float vectors and matrices alike: glGetUniformfv writes a whole matrix,
                // column by column, which is why the restore passes GL_FALSE for transpose.
                default: glGetUniformfv(program_id, location, reinterpret_cast<GLfloat*>(words)); break;
            }
        }
    }
}

// Reads the folded_ and unused_ flags to choose what to write, so callers must set them for the
// new link first. The glProgramUniform calls name the program, so the one in use by the context is
// not disturbed.
void shader_prog_t::restore_kept_values() {
    for (const auto& entry : uniform_table) {
        const uniform_variable_t& variable = *entry.second;
        if (variable.location() < 0 || variable.folded_ || variable.unused_ || variable.kept.empty()) continue;
        const GLint location = variable.location();
        // Turns words back into an element count: 12 kept words of a vec3 array give 12 / 3 = 4.
        const auto n = static_cast<GLsizei>(variable.kept.size() / element_words(variable.converter().call));
        const auto* f = reinterpret_cast<const GLfloat*>(variable.kept.data());
        switch (variable.converter().call) {
            case uniform_call_t::f1: glProgramUniform1fv(program_id, location, n, f); break;
            case uniform_call_t::f2: glProgramUniform2fv(program_id, location, n, f); break;
            case uniform_call_t::f3: glProgramUniform3fv(program_id, location, n, f); break;
            case uniform_call_t::f4: glProgramUniform4fv(program_id, location, n, f); break;
            case uniform_call_t::i1:
                glProgramUniform1iv(program_id, location, n, reinterpret_cast<const GLint*>(variable.kept.data()));
                break;
            case uniform_call_t::ui1: glProgramUniform1uiv(program_id, location, n, variable.kept.data()); break;
            case uniform_call_t::m2: glProgramUniformMatrix2fv(program_id, location, n, GL_FALSE, f); break;
            case uniform_call_t::m3: glProgramUniformMatrix3fv(program_id, location, n, GL_FALSE, f); break;
            case uniform_call_t::m4: glProgramUniformMatrix4fv(program_id, location, n, GL_FALSE, f); break;
            case uniform_call_t::block: case uniform_call_t::none: break;
        }
        // The engine's values hold what they last gave, which the restore gave back; told all the same.
        variable.engine_value_overwritten();
    }
}

// Returns the program to the shaders it was built from, under the same program name. The flags are
// cleared before the values are restored; otherwise a variable that had been folded would be
// skipped and left at its reset value.
void shader_prog_t::link_first_sources() {
    detach_shaders();
    for_each_distinct_shader([this](unsigned int shader) { glAttachShader(program_id, shader); });
    glLinkProgram(program_id);
    folded_stages.clear();
    for (const auto& entry : uniform_table) entry.second->folded_ = entry.second->unused_ = false;
    restore_kept_values();
}

// Makes `folded` the complete set of constants, replacing the earlier set. False means the folded
// program could not be used and the first shaders are linked instead, with the values restored;
// callers answer that with give_up_folding().
bool shader_prog_t::relink(const std::vector<variable_ptr>& folded) {
    keep_live_values();
    if (folded.empty()) {
        link_first_sources();
        return true;
    }
    // In the table's order: whether each variable is folded, and its location in the new link.
    std::vector<bool> is_folded;
    std::vector<located_uniform_t> located;
    std::vector<folded_uniform_t> constants;
    for (const auto& entry : uniform_table) {
        const uniform_variable_t& variable = *entry.second;
        // Pushed before the location test, so that is_folded keeps one entry per table entry and
        // can be indexed in step with the loops below.
        is_folded.push_back(std::find(folded.begin(), folded.end(), entry.second) != folded.end());
        if (variable.location() < 0) continue;
        if (is_folded.back())
            constants.push_back({declared_name(variable.name()), variable.converter().glsl_name,
                                 variable.converter().call, variable.kept});
        else
            located.push_back({declared_name(variable.name()), variable.location()});
    }
    // Shared by all stages: a uniform declared in just one of them still counts when the new link
    // is checked.
    std::set<std::string> declared;
    std::vector<std::shared_ptr<shader_t>> compiled;
    try {
        for (const stage_t& stage : stages) {
            const std::string source = fold_source(stage.source, located, constants, declared);
            if (source.empty()) throw shader_program_exception_t("no #version line");
            compiled.push_back(stage.shader->variant(source, shader_kind(stage.type)));
        }
    } catch (const shader_program_exception_t&) {
        // Nothing has been detached yet, but the present link cannot simply stay: it may still
        // hold as a constant the very variable that unfold() has to free.
        link_first_sources();
        return false;
    }
    detach_shaders();
    for (const auto& shader : compiled) glAttachShader(program_id, shader->id());
    glLinkProgram(program_id);
    bool fits = link_status(program_id) != 0;
    std::vector<GLint> locations;
    for (const auto& entry : uniform_table) {
        const uniform_variable_t& variable = *entry.second;
        const GLint location = fits ? glGetUniformLocation(program_id, variable.name().c_str()) : -1;
        // locations.size() is the index of the current entry as long as it is read before the
        // push_back, and the push_back must precede the continue.
        const bool folded_here = is_folded[locations.size()];
        locations.push_back(location);
        if (!fits || variable.location() < 0) continue;
        // A folded uniform must have vanished from the link, or the constant did not replace it.
        // One that is not folded must keep its number, because uploads go on using the location
        // recorded at construction: if that was 3 and the link now says 4, a write to 3 would miss
        // it or hit another uniform.
        if (folded_here)
            fits = location == -1;
        else if (location == -1)
            // Unused now: its location must stay reserved, as the engine may still upload to it directly.
            fits = declared.count(declared_name(variable.name())) != 0;
        else
            fits = location == variable.location();
    }
    if (!fits) {
        link_first_sources();
        return false;
    }
    // Replaces the previous rewritten shaders only now that they are detached. Holding these
    // handles also keeps them findable in shader_t::variant(), whose map has weak references only.
    folded_stages = std::move(compiled);
    std::size_t index = 0;
    for (const auto& entry : uniform_table) {
        uniform_variable_t& variable = *entry.second;
        // A raw pointer in variables that others may hold too, so release() and give_up_folding()
        // have to clear it.
        variable.folding_program = this;
        variable.folded_ = is_folded[index];
        // Marks a uniform that had a location and lost it without being folded. Its value lives on
        // in kept and is written back if a later link uses it again.
        variable.unused_ = !is_folded[index] && variable.location() >= 0 && locations[index] == -1;
        ++index;
    }
    // Comes after the flags are set, so the write skips what this link no longer has.
    restore_kept_values();
    return true;
}

// Clears no folded_ flags, because it follows a relink() that returned false, and there
// link_first_sources() has already cleared them.
void shader_prog_t::give_up_folding() {
    foldable.clear();
    fold_asked = false;
    for (const auto& entry : uniform_table) entry.second->folding_program = nullptr;
}

void shader_prog_t::link_folded() {
    require_own_context_in_draw(owner.get(), "ShaderProg");
    // Cleared before the attempt, so a request that fails or changes nothing is not tried again
    // until fold_uniforms() asks anew.
    fold_asked = false;
    // The choice below judges the kept words, which must first be brought up to date with what the
    // program holds.
    keep_live_values();
    std::vector<variable_ptr> folded;
    for (const auto& entry : uniform_table) {
        const uniform_variable_t& variable = *entry.second;
        const bool asked = std::find(foldable.begin(), foldable.end(), variable.name()) != foldable.end();
        // What is already folded stays in the set, since relink() would otherwise turn it back
        // into a uniform.
        if (variable.folded_ || (asked && foldable_words(variable.converter().call, variable.kept)))
            folded.push_back(entry.second);
    }
    // Spares a relink when the set has not changed. With a folded and b asked for but its value
    // not qualifying, the set is just a: it is folded, and the sizes are 1 and 1, so the link
    // stays.
    const bool same = std::all_of(folded.begin(), folded.end(), [](const variable_ptr& v) { return v->folded_; }) &&
                      folded.size() == folded_uniforms().size();
    if (same) return;
    if (!relink(folded)) give_up_folding();
}

void shader_prog_t::unfold(const uniform_variable_t& variable) {
    // Without this the next link_folded() would fold the variable again.
    foldable.erase(std::remove(foldable.begin(), foldable.end(), variable.name()), foldable.end());
    // The other folded variables stay constants. The one left out is a uniform again after the
    // relink and gets its value from kept, like any variable that is not folded.
    std::vector<variable_ptr> folded;
    for (const auto& entry : uniform_table)
        if (entry.second->folded_ && entry.second.get() != &variable) folded.push_back(entry.second);
    if (!relink(folded)) give_up_folding();
}

}  // namespace TS
