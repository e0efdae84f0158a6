#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <glm/mat4x4.hpp>

#include "engine/context.h"
#include "engine/draw_record.h"
#include "engine/fwd.h"
#include "engine/list_cursors.h"

namespace TS {

// Objects seen through one camera. Objects added without a uniforms callback get
// the scene's camera as their uniforms step (object_t::uniforms_step_t), which
// uploads the camera's model-view-projection matrix into the uniform "mvp". A
// scene must be owned by a std::shared_ptr before objects are added: an object
// sees the scene that gave it the step through a weak pointer.
class scene_t : public std::enable_shared_from_this<scene_t> {
public:
    scene_t();
    ~scene_t();
    scene_t(const scene_t&) = delete;
    scene_t& operator=(const scene_t&) = delete;

    void add_object(const std::shared_ptr<object_t>& object);
    // Takes every occurrence of `object` out, the others keeping their order,
    // and returns how many there were; refuses (std::invalid_argument, nothing
    // changed) an object not in the scene. An object whose scene_camera step
    // came from this scene gives it up (object_t::leave_scene_camera). During a
    // draw of the scene the draw goes on with the entry after the one it was
    // drawing (list_cursors_t).
    std::size_t remove_object(const object_t& object);
    // A draw of its own, which leaves nothing bound.
    void draw();
    // The same inside a larger draw that tracks the state in `gl` (frame_t::draw).
    void draw_with(gl_state_t& gl);
    std::shared_ptr<camera_t> get_camera() const;
    // The camera itself, for the draw routine (never null).
    camera_t& current_camera() const { return *camera; }
    void set_camera(const std::shared_ptr<camera_t>& camera);
    const std::vector<std::shared_ptr<object_t>>& get_objects() const { return objects; }
    // A callback that does the scene_camera step (object_t::uniforms_step_t) of
    // `scene`, while it lives, for whichever object is being drawn when it is
    // called (object_t::drawing()), or for none outside a draw.
    static uniforms_callback_t camera_callback(const std::weak_ptr<scene_t>& scene);

    // The share groups of its objects' buffers and programs.
    const gl_group_summary_t& gl_groups() const { return object_groups; }

    // How blended objects are drawn: sorted back to front (the default), or
    // weighted blended order-independent transparency (engine/transparency_pass.h),
    // whose picture depends neither on their order nor on their distances.
    enum class transparency_t { sorted, weighted };
    void set_transparency(transparency_t method) { transparency_method = method; }
    transparency_t transparency() const { return transparency_method; }

    // Gives object i the model matrix matrices[i], in insertion order. Refuses
    // (std::invalid_argument, nothing changed) a count other than the number of
    // entries of the object list, and different matrices for an object listed
    // more than once: it has one model matrix.
    void set_model_matrices(const glm::mat4* matrices, std::size_t count);

private:
    // (first place, later place) for every object listed more than once.
    const std::vector<std::pair<std::size_t, std::size_t>>& repeated_objects() const;
    enum class layer_t { all, opaque, weighted };
    void draw_entries(gl_state_t& gl, layer_t layer);
    bool has_weighted_layer() const;

    // records[i] is what drawing objects[i] reads (engine/draw_record.h).
    std::vector<std::shared_ptr<object_t>> objects;
    std::vector<draw_record_t> records;
    std::shared_ptr<camera_t> camera;
    mutable std::vector<std::pair<std::size_t, std::size_t>> repeats;
    // The list's revision the repeats were counted at; moves on with every change of the list.
    std::uint64_t list_revision = 1;
    mutable std::uint64_t repeats_counted = 0;
    gl_group_summary_t object_groups;
    list_cursors_t cursors;
    transparency_t transparency_method = transparency_t::sorted;
    // Made at the first weighted draw.
    std::unique_ptr<transparency_pass_t> weighted_pass;
};

}  // namespace TS
