#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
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
    //
    // The order: while every object is opaque with render order 0, the order the
    // objects were added, with nothing sorted. Otherwise by render order, lowest
    // first; within one render order the opaque objects in the order they were
    // added, then the blended ones (blending_t) back to front: by the distance
    // from the scene camera's position to the world-space centre of their
    // buffer's bounds (buffer_t::bounds, through the model matrix), ties in the
    // order added. Callbacks and objects of a class of their own take their
    // place by the same values, read before the draw; what a callback changes
    // takes its place in the next draw, and objects added during a sorted draw
    // are drawn from the next one on.
    void draw_with(gl_state_t& gl);

    // One place in a sorted draw: what it was sorted by and which object it is.
    struct sorted_entry_t {
        int render_order;
        bool blended;
        float distance;        // squared, from the camera to the centre of the bounds (blended only)
        std::uint32_t index;   // in the object list when sorted
        const object_t* object;
    };
    // Draws the blended entries [first, last) of one render order, in the order
    // given (back to front); a way of drawing transparency of its own replaces this step.
    void draw_blended(gl_state_t& gl, const sorted_entry_t* first, const sorted_entry_t* last,
                      gl_context_stamp_t& stamp);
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

    // Gives object i the model matrix matrices[i], in insertion order. Refuses
    // (std::invalid_argument, nothing changed) a count other than the number of
    // entries of the object list, and different matrices for an object listed
    // more than once: it has one model matrix.
    void set_model_matrices(const glm::mat4* matrices, std::size_t count);

private:
    // Whether some object is blended or has a render order other than 0.
    bool needs_sorting();
    void draw_sorted(gl_state_t& gl);
    // Objects[i] from its record, copied again first if stale; `stamp` moves on after a callback.
    void draw_object(std::size_t i, gl_state_t& gl, gl_context_stamp_t& stamp);
    // The object of a sorted entry, wherever a callback has moved it in the list.
    void draw_entry(const sorted_entry_t& entry, gl_state_t& gl, gl_context_stamp_t& stamp);

    // (first place, later place) for every object listed more than once.
    const std::vector<std::pair<std::size_t, std::size_t>>& repeated_objects() const;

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

    // Sorting: whether it is needed, as of an order epoch (object_t::order_epoch)
    // and a list revision; the list of the last sorted draw, kept for its memory;
    // the list revision of the sorted draw going on, and the places of objects
    // after a callback changed the list during it.
    bool sorting = false;
    std::uint64_t sorting_epoch = 0;
    std::uint64_t sorting_list_revision = 0;
    std::vector<sorted_entry_t> sorted_spare;
    std::uint64_t sorted_list_revision = 0;
    std::unordered_map<const object_t*, std::size_t> places;
    std::uint64_t places_revision = 0;
};

}  // namespace TS
