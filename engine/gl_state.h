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
// Per-object switches (face culling; blending with depth writes; point sizes from
// the program, for a program whose geometry stage emits points): an object that
// asks for none of them ("none", "opaque", a program that sizes no points) draws
// with the host's settings. The first object of a draw that asks
// for one reads the host's settings (a few glGet calls, once per draw) and the
// next object that asks for none gets them back, as does the host when the draw
// ends (restore_host(), from unbind_all()). Unlike the bindings they are not
// forgotten after a callback (which rarely changes them): a callback that does
// change them must put them back. A draw that throws leaves them as they are;
// the next draw on the thread puts the host's settings of the throwing draw back.
//
// Copies of draw data stay in use while what they were copied from is unchanged:
// a scene's draw record (engine/draw_record.h) compares the revisions of its
// object and buffer and the stamp of the context (engine/context.h) with those
// it copied, and a buffer compares its own revision and the context stamp with
// those its vertex array's layout was recorded at (buffer_t::bind_vertex_array).
// The engine's vertex arrays are its own: a host that changes one with its own GL
// calls, outside a uniforms callback of the object that has it bound, must
// not expect its draws to be right.

#include <cstdint>

namespace TS {

// Which faces an object's triangles are culled by; counter-clockwise is the front.
enum class culling_t : std::uint8_t { none, back, front };
// How an object's colours meet what is drawn already: opaque (the host's
// blending, none by default), blend (straight alpha: colour × alpha + what is
// behind × (1 − alpha)) or add (colour × alpha + what is behind). Both blend
// and add keep the alpha channel as coverage (alpha + what is behind × (1 −
// alpha)), test depth and write none.
enum class blending_t : std::uint8_t { opaque, blend, add };

class gl_state_t {
public:
    // The bindings become unknown; the switches' host settings stay known.
    void forget() noexcept {
        const switches_t kept = switches;
        const unsigned int units = texture_units_used;
        *this = gl_state_t();
        switches = kept;
        texture_units_used = units;
        if (switches.culling_touched) switches.culling = unknown_switch;
        if (switches.blending_touched) switches.blending = unknown_switch;
        if (switches.point_sizes_touched) switches.point_sizes = unknown_switch;
    }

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
    // A 2D texture on a unit below max_texture_units. Objects drawn one after
    // another with the same texture (labels sharing a glyph atlas) bind it once:
    // llvmpipe revalidates its sampler state on every change of binding.
    void bind_texture(unsigned int unit, unsigned int texture_id) {
        if (texture_id != textures[unit]) set_texture(unit, texture_id);
    }
    static constexpr unsigned int max_texture_units = 16;
    void cull(culling_t culling) {
        const auto wanted = static_cast<std::uint8_t>(culling);
        if (wanted != switches.culling) set_culling(wanted);
    }
    void blend(blending_t blending) {
        const auto wanted = static_cast<std::uint8_t>(blending);
        if (wanted != switches.blending && !switches.blending_held) set_blending(wanted);
    }
    // GL_PROGRAM_POINT_SIZE for a program whose points have sizes of their own, else the host's setting.
    void size_points(bool from_program) {
        const auto wanted = static_cast<std::uint8_t>(from_program);
        if (wanted != switches.point_sizes) set_point_sizes(wanted);
    }
    // While held, blend() changes nothing: a pass that sets blending itself
    // (engine/transparency_pass.h) draws objects that ask for theirs.
    void hold_blending(bool held) noexcept { switches.blending_held = held; }
    // The host's settings of every switch this draw changed.
    void restore_host();
    // Program 0, vertex array 0, array buffer 0: if this draw bound anything;
    // no texture on the units a draw used, unit 0 active; then the host's switches.
    void unbind_all();

private:
    static constexpr unsigned int unknown = 0xFFFFFFFFu;

    void set_program(unsigned int program_id);
    void set_vertex_array(unsigned int vertex_array_id);
    void set_array_buffer(unsigned int buffer_id);
    void set_polygons_filled();
    void set_culling(std::uint8_t culling);
    void set_blending(std::uint8_t blending);
    void set_point_sizes(std::uint8_t from_program);
    void set_texture(unsigned int unit, unsigned int texture_id);

    static constexpr std::uint8_t unknown_switch = 0xFF;
    // The per-object switches and the host's settings they replaced.
    struct switches_t {
        std::uint8_t culling = static_cast<std::uint8_t>(culling_t::none);
        bool culling_touched = false;
        bool blending_held = false;
        bool host_cull_face = false;
        int host_cull_mode = 0;
        int host_front_face = 0;
        std::uint8_t blending = static_cast<std::uint8_t>(blending_t::opaque);
        bool blending_touched = false;
        bool host_blend = false;
        bool host_depth_mask = true;
        int host_blend_functions[4] = {0, 0, 0, 0};  // source and destination of colour, then of alpha
        int host_blend_equations[2] = {0, 0};        // colour, alpha
        std::uint8_t point_sizes = 0;
        bool point_sizes_touched = false;
        bool host_program_point_size = false;
    };
    switches_t switches;

    unsigned int program = unknown;
    unsigned int vertex_array = unknown;
    unsigned int array_buffer = unknown;
    bool polygons_filled = false;
    bool bound_anything = false;
    unsigned int textures[max_texture_units] = {unknown, unknown, unknown, unknown, unknown, unknown, unknown, unknown,
                                                unknown, unknown, unknown, unknown, unknown, unknown, unknown, unknown};
    // Units below this had a texture bound during this draw (kept when the bindings are forgotten).
    unsigned int texture_units_used = 0;
};

// The start of every draw entered from outside the engine (tessor_t::redraw and
// the draw() of frame_t, scene_t and object_t): the state of this thread, emptied.
gl_state_t& begin_draw();

}  // namespace TS
