#pragma once
// The GL state the draw path sets, tracked so that a draw sets only what differs.
//
// What it knows. For the current context of this thread: the program in use, the
// bound vertex array, the GL_ARRAY_BUFFER binding and whether polygon mode is
// GL_FILL, each as the engine last set it, or unknown. The element buffer and the
// enabled attribute arrays are state of a vertex array, not of the context: each
// buffer records its layout (attribute arrays enabled and pointed, its element
// buffer) in its own vertex array before the first draw that needs it
// (buffer_t::bind_vertex_array), so binding the vertex array brings them along.
//
// When it forgets. At the start of every draw entered from outside the engine
// (begin_draw: the host may have changed anything since the last one) and after
// every uniforms callback other than a scene's own (Python may have called GL
// itself). Forgetting costs one full bind of the next object.
//
// What it undoes. When a draw entered from outside returns, unbind_all() leaves
// no program in use and no vertex array or array buffer bound, as a host expects.
// A draw that throws leaves its bindings as they are; the next one forgets them.
//
// Two change counters let copies of draw data stay in use while nothing changed:
// - draw_inputs_version() moves on with every change to what a draw reads of an
//   object or its buffer (drawing style, uniforms callback, index list). A
//   scene's copied draw data (scene_t::draw_record_t) carries the count it was
//   copied at and is copied again when the count has moved on.
// - vertex_arrays_version() moves on with every call that may have changed a
//   vertex array outside the draw path (Buffer.unbind, enable_vertex_attribs and
//   disable_vertex_attribs act on whichever one is bound, adding an index list
//   clears the bound one's element buffer). A buffer records its layout again
//   when the count has moved on since it last did. Such a call also moves the
//   first count on, so copied draw data that is current implies recorded layouts.
// The engine's vertex arrays are its own: a host that changes one with its own GL
// calls, outside a uniforms callback of the object that has it bound, must
// not expect its draws to be right.

#include <cstdint>

namespace TS {

class gl_state_t {
public:
    void forget() noexcept { *this = gl_state_t(); }

    void use_program(unsigned int program_id) {
        if (program_id != program) set_program(program_id);
    }
    void bind_vertex_array(unsigned int vertex_array_id) {
        if (vertex_array_id != vertex_array) set_vertex_array(vertex_array_id);
    }
    void bind_array_buffer(unsigned int buffer_id) {
        if (buffer_id != array_buffer) set_array_buffer(buffer_id);
    }
    void fill_polygons() {
        if (!polygons_filled) set_polygons_filled();
    }
    // Program 0, vertex array 0, array buffer 0: if this draw bound anything.
    void unbind_all();

private:
    static constexpr unsigned int unknown = 0xFFFFFFFFu;

    void set_program(unsigned int program_id);
    void set_vertex_array(unsigned int vertex_array_id);
    void set_array_buffer(unsigned int buffer_id);
    void set_polygons_filled();

    unsigned int program = unknown;
    unsigned int vertex_array = unknown;
    unsigned int array_buffer = unknown;
    bool polygons_filled = false;
    bool bound_anything = false;
};

// The start of every draw entered from outside the engine (tessor_t::redraw and
// the draw() of frame_t, scene_t and object_t): the state of this thread, emptied.
gl_state_t& begin_draw();

namespace detail {
extern std::uint64_t draw_inputs_version;
extern std::uint64_t vertex_arrays_version;
}  // namespace detail

inline std::uint64_t draw_inputs_version() noexcept { return detail::draw_inputs_version; }
inline std::uint64_t vertex_arrays_version() noexcept { return detail::vertex_arrays_version; }
inline void note_draw_input_change() noexcept { ++detail::draw_inputs_version; }
inline void note_vertex_array_change() noexcept {
    ++detail::vertex_arrays_version;
    ++detail::draw_inputs_version;
}

}  // namespace TS
