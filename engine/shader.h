#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "engine/context.h"
#include "engine/fwd.h"

namespace TS {

// One compiled GLSL stage. Exists only compiled; held through shared handles and
// never copied or moved, so its GL name has exactly one owner.
class shader_t {
public:
    enum shader_type_t : std::uint32_t { VERTEX = 1, FRAGMENT = 2, GEOMETRY = 3 };

    // Compiles `source` up to its first NUL; any kind value outside the three
    // enumerators compiles as a vertex shader. Throws shader_program_exception_t
    // with the driver's log when compilation fails.
    shader_t(const std::string& source, shader_type_t type);
    ~shader_t();
    shader_t(const shader_t&) = delete;
    shader_t& operator=(const shader_t&) = delete;

    unsigned int id() const { return shader_id; }
    // A vertex shader whose source places_by_mvp() (engine/vertex_placement.h).
    bool places_by_mvp() const { return by_mvp; }
    // The share group its GL name belongs to.
    const gl_group_ref& gl_group() const { return owner; }

    // A shader of `type` compiled from `source`, a rewriting of this one's
    // source for a folded program (engine/uniform_folding.h). Programs that
    // share this shader (the programs of one loaded file do) share the shader
    // of each rewriting while any of them holds it, so each is compiled once.
    // Throws as the constructor does.
    std::shared_ptr<shader_t> variant(const std::string& source, shader_type_t type) const;

private:
    unsigned int shader_id = 0;
    bool by_mvp = false;
    gl_group_ref owner;
    mutable std::mutex variants_mutex;
    mutable std::map<std::string, std::weak_ptr<shader_t>> variants;
};

}  // namespace TS
