#pragma once
// The one draw routine: how every object is drawn, in a scene's draw or on its own.
//
// A record holds what drawing one object reads, copied out of the object, its
// buffer and its program, so that a scene's draw walks one contiguous list
// instead of three objects scattered on the heap per object. It knows it is
// stale from what it copied: the object's and the buffer's revisions, and the
// stamp of the context it was copied in (vertex arrays are per context). A
// program keeps its GL name and its uniforms' locations for good (folding
// relinks it in place: shader_prog_t::fold_uniforms), so nothing of it is
// compared.
//
// Drawing from a record: nothing at all for a hidden object; otherwise the
// program relinked with its folded uniforms if it was asked to since, polygon
// mode GL_FILL, the vertex array (with the buffer's layout recorded in it) and
// the program bound, the object's textures bound to units 0..n-1 and their
// samplers set (read from the object: they are few, and binding them is
// cheap), then the object's uniforms step (object_t::uniforms_step_t), with the
// object's own uniform values uploaded after the scene's "mvp" and before a
// callback, then the draw call:
// - none: nothing;
// - scene_camera: the camera's model-view-projection matrix, times the model
//   matrix unless that is the identity, into the program's "mvp" (when it has
//   one), then the engine's per-object values the program declares
//   (engine/engine_values.h). The camera is the drawing scene's when the step
//   came from it, otherwise that of the scene the step came from, while it lives;
// - callback: the callback runs with the vertex buffer bound too; it may call GL
//   itself, so the state is forgotten and everything bound again after it, and
//   the draw reads the object and buffer as they are then (a callback may have
//   changed them): an object the callback hid makes no draw call.
// The object's face culling and blending are set through the tracked state
// (gl_state_t::cull, gl_state_t::blend) just before the draw call.
// After the draw call the texture units it used are unbound again.
// An object of a class of its own draws through its draw_primitives(); an
// object_t's draw call comes from the record.

#include <cstdint>

#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "engine/context.h"
#include "engine/fwd.h"
#include "engine/gl_state.h"

namespace TS {

// The scene_camera step through the program's uniform table, with the checks
// of the uniform's setter: `camera`'s matrix, times `object`'s model matrix if
// it is given and not the identity, into "mvp", if the program has one; then
// the engine's per-object values the program declares.
void upload_camera_mvp(camera_t& camera, const shader_prog_t& shader_prog, const object_t* object);

class draw_record_t {
public:
    // Whether the copy still holds for `object` drawn in a context with `stamp`.
    bool current(const object_t& object, const gl_context_stamp_t& stamp) const noexcept;
    // Copies what drawing `object` reads, in the context current for drawing,
    // for a draw in `drawing_scene` (null: the object's own draw).
    void copy(object_t& object, const scene_t* drawing_scene, gl_state_t& gl);
    // Draws `object`, whose record this is; the caller keeps the object alive
    // through a callback (runs_callback()). Returns whether a callback ran (it
    // may have changed anything, even the context's vertex-array revision).
    bool draw(object_t& object, const scene_t* drawing_scene, gl_state_t& gl) const;
    bool runs_callback() const noexcept;

    // What a scene's draw sorts by (scene_t::draw_with), as copied.
    int render_order() const noexcept { return order; }
    bool blended() const noexcept { return blending != blending_t::opaque; }
    bool additive() const noexcept { return blending == blending_t::add; }
    // The world-space centre of the buffer's bounds (for a blended object only).
    const glm::vec3& centre() const noexcept { return world_centre; }
    // Widens `box` (x and y low, then high, in normalized device coordinates)
    // to cover every fragment this record's draw in `drawing_scene` can make,
    // as the camera is now. False, leaving `box` unfinished, where that is not
    // known: a program that does not place_by_mvp(), an object of a class of its
    // own, a callback or a value of its own in "mvp", points or lines (their
    // size and width are the host's), a camera gone, or a corner of the bounds
    // at or behind the eye. A hidden object or an empty buffer widens nothing.
    bool widen_box(const object_t& object, const scene_t* drawing_scene, glm::vec4& box) const;

private:
    enum class mvp_upload_t : std::uint8_t {
        none,     // the program has no "mvp"
        direct,   // a 4×4 float matrix at mvp_location
        checked,  // something else: uploaded through the uniform's setter, which reports why it cannot
    };

    // "mvp" and the engine's values, from the camera the step names.
    void upload_camera_values(object_t& object, const scene_t* drawing_scene) const;

    const object_t* object_ = nullptr;
    std::uint64_t object_revision = 0;
    std::uint64_t buffer_revision = 0;
    gl_context_stamp_t context;
    unsigned int vertex_array = 0;
    unsigned int program = 0;
    unsigned int mode = 0;
    unsigned int count = 0;
    int mvp_location = -1;
    bool indexed = false;
    bool own_primitives = false;  // an object of a class of its own
    bool camera_of_drawing_scene = false;
    bool identity_model = true;
    bool visible = true;
    bool own_values = false;  // the object has uniform values of its own
    bool bounded = false;  // its fragments lie inside its buffer's bounds as mvp places them (widen_box)
    std::uint8_t step = 0;  // object_t::uniforms_step_t
    culling_t culling = culling_t::none;
    blending_t blending = blending_t::opaque;
    bool sizes_points = false;
    int order = 0;
    glm::vec3 world_centre{0.0f};
    mvp_upload_t mvp = mvp_upload_t::none;
    const engine_values_t* engine_values = nullptr;  // the program's, for the scene_camera step
    glm::mat4 model_matrix{1.0f};  // read only when not the identity
    glm::mat3 normal_matrix{1.0f};  // kept only when the program declares it
};

}  // namespace TS
