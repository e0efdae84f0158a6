#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/context.h"
#include "engine/fwd.h"

namespace TS {

// A linked GL program built from up to three shaders, with a table of every
// active uniform and uniform block by name. Exists only linked; held through
// shared handles and never copied or moved. Folding may relink it in place
// from rewritten sources; its GL name, table and locations stay.
class shader_prog_t {
public:
    class uniform_variable_t;
    using uniform_table_t = std::map<std::string, std::shared_ptr<uniform_variable_t>>;

    // Empty handles are absent stages; at least one must be present. Throws
    // shader_program_exception_t when nothing is given, linking fails or a
    // uniform's block cannot be found.
    shader_prog_t(const std::shared_ptr<shader_t>& vertex_shader, const std::shared_ptr<shader_t>& fragment_shader,
                  const std::shared_ptr<shader_t>& geometry_shader);
    ~shader_prog_t();
    shader_prog_t(const shader_prog_t&) = delete;
    shader_prog_t& operator=(const shader_prog_t&) = delete;

    void bind() const;
    void unbind() const;

    // Every call compiles and links a new program from the default sources.
    static std::shared_ptr<shader_prog_t> create_default();

    // Case-sensitive whole-name lookup; an empty handle when there is no such uniform.
    std::shared_ptr<uniform_variable_t> uniform_variable(const std::string& name) const;

    unsigned int id() const { return program_id; }
    // The share group its GL names belong to.
    const gl_group_ref& gl_group() const { return owner; }
    const uniform_table_t& uniforms() const { return uniform_table; }
    // The engine's per-object values the program declares (engine/engine_values.h), or null for none.
    const engine_values_t* engine_values() const { return engine_values_.get(); }
    // Its one vertex shader places_by_mvp() (engine/shader.h), every other
    // stage a fragment shader, "mvp" a mat4 and "pos" the attribute at location
    // 0: each vertex lands where the engine's mvp puts the buffer's position.
    bool places_by_mvp() const { return by_mvp; }
    // A geometry stage that emits points gives them their sizes (gl_PointSize):
    // objects drawn with it draw with GL_PROGRAM_POINT_SIZE enabled.
    bool sizes_points() const { return sizes_points_; }

    static const char* const default_vertex_source;
    static const char* const default_fragment_source;

    // Folding (engine/uniform_folding.h). `names` are uniforms of the program
    // that it may be linked with as constants: at its next draw the program is
    // relinked, in place, with each of them a constant of the value it holds
    // then. Uploading another value to a folded uniform relinks the program
    // with that uniform live again, for good, before the value goes in; an
    // upload of the value it was folded with changes nothing. Every other
    // uniform keeps its location and its value, so handles, objects' own
    // values and draw records stay valid. Where the sources cannot be read for
    // certain, or the relinked program would differ in anything else, the
    // program stays as first linked. Throws std::invalid_argument, changing
    // nothing, for a name that is not a float, vecN, int or uint uniform of the
    // program, "mvp" or one of the engine's values, or for a program with
    // uniform blocks.
    void fold_uniforms(const std::vector<std::string>& names);
    // The draw routine's call before it binds the program.
    void link_folded_if_asked() {
        if (fold_asked) link_folded();
    }
    // The uniforms folded in the program as it is linked now.
    std::vector<std::string> folded_uniforms() const;

private:
    // What relinking reads: one distinct stage as first given, with its source.
    struct stage_t {
        std::shared_ptr<shader_t> shader;
        unsigned int type = 0;
        std::string source;
    };

    void link_folded();
    // Called by a folded variable given another value: relinks without it.
    void unfold(const uniform_variable_t& variable);
    // Links the program again with the variables `folded` as constants of the
    // values they keep, or from the first sources when there are none; false,
    // with the first sources linked again, when the result cannot stand in
    // for the program.
    bool relink(const std::vector<std::shared_ptr<uniform_variable_t>>& folded);
    void link_first_sources();
    void detach_shaders();
    void give_up_folding();
    void keep_live_values();
    void restore_kept_values();
    void discover_uniforms();
    // Calls action(GL name) for each present stage in vertex, fragment, geometry order, once per shader.
    template <typename F>
    void for_each_distinct_shader(F&& action) const;
    void release() noexcept;

    unsigned int program_id = 0;
    std::shared_ptr<shader_t> vertex_shader;
    std::shared_ptr<shader_t> fragment_shader;
    std::shared_ptr<shader_t> geometry_shader;
    uniform_table_t uniform_table;
    std::shared_ptr<engine_values_t> engine_values_;
    gl_group_ref owner;
    bool sizes_points_ = false;
    bool by_mvp = false;
    // Folding: the names that may be folded, whether the next draw folds them,
    // the stages as first given, and the ones attached in their place while any
    // uniform is folded.
    std::vector<std::string> foldable;
    bool fold_asked = false;
    std::vector<stage_t> stages;
    std::vector<std::shared_ptr<shader_t>> folded_stages;
};

}  // namespace TS

// The nested variable class is defined in its own header; including it here
// completes the type for every user of the program's table.
#include "engine/uniform_variable.h"
