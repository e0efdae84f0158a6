#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <glm/mat4x4.hpp>

#include "engine/context.h"
#include "engine/fwd.h"

namespace TS {

// Objects seen through one camera. Objects added without a uniforms callback get
// the scene's default one, which uploads the camera's model-view-projection
// matrix into the uniform "mvp". A scene must be owned by a std::shared_ptr
// before objects are added: the default callback sees it through a weak pointer.
class scene_t : public std::enable_shared_from_this<scene_t> {
public:
    scene_t();
    ~scene_t();
    scene_t(const scene_t&) = delete;
    scene_t& operator=(const scene_t&) = delete;

    void add_object(const std::shared_ptr<object_t>& object);
    // A draw of its own, which leaves nothing bound.
    void draw();
    // The same inside a larger draw that tracks the state in `gl` (frame_t::draw).
    void draw_with(gl_state_t& gl);
    std::shared_ptr<camera_t> get_camera() const;
    void set_camera(const std::shared_ptr<camera_t>& camera);
    const std::vector<std::shared_ptr<object_t>>& get_objects() const { return objects; }
    // The share groups of its objects' buffers and programs.
    const gl_group_summary_t& gl_groups() const { return object_groups; }

    // Gives object i the model matrix matrices[i], in insertion order. Refuses
    // (std::invalid_argument, nothing changed) a count other than the number of
    // entries of the object list, and different matrices for an object listed
    // more than once: it has one model matrix.
    void set_model_matrices(const glm::mat4* matrices, std::size_t count);

private:
    struct default_uniforms_callback;

    // (first place, later place) for every object listed more than once.
    const std::vector<std::pair<std::size_t, std::size_t>>& repeated_objects() const;

    // What drawing one object reads, copied out of the object, its buffer and its
    // program, so that a draw walks one contiguous list instead of three objects
    // scattered on the heap per object. records[i] belongs to objects[i].
    struct draw_record_t {
        std::uint64_t version = 0;  // draw_inputs_version() when copied; 0: never
        unsigned int vertex_array = 0;
        unsigned int program = 0;
        unsigned int mode = 0;
        unsigned int count = 0;
        bool indexed = false;
        // Drawn here from the record. Otherwise through object_t::draw_with: a
        // callback other than this scene's own, a class of object with a draw of
        // its own, or an "mvp" the default callback cannot upload (it reports why).
        bool direct = false;
        int mvp_location = -1;  // where the camera's matrix goes; -1: nowhere
        bool identity_model = true;
        glm::mat4 model_matrix{1.0f};  // read only when not the identity
    };

    void refresh_record(std::size_t index, gl_state_t& gl);
    // The default callback's work: the camera's matrix, times the model matrix of
    // the object being drawn (if any, and unless it is the identity), into the
    // program's "mvp", if it has one.
    void upload_mvp(const shader_prog_t& shader_prog, const object_t* object);

    std::vector<std::shared_ptr<object_t>> objects;
    std::vector<draw_record_t> records;
    std::shared_ptr<camera_t> camera;
    mutable std::vector<std::pair<std::size_t, std::size_t>> repeats;
    mutable std::size_t repeats_counted = 0;
    gl_group_summary_t object_groups;
};

}  // namespace TS
