#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/context.h"
#include "engine/fwd.h"

namespace TS {

// The GPU copy of one mesh: a vertex array, one vertex buffer of interleaved
// float records (position at location 0, colour at 3, vector at 6) and, once
// added, an element buffer of 32-bit indices. Held through shared handles and
// never copied or moved, so its GL names have exactly one owner.
class buffer_t {
public:
    struct vertex_attrib_t {
        int location;
        int components;
        int offset;
    };

    explicit buffer_t(const std::vector<glm::vec3>& vertices);
    buffer_t(const std::vector<glm::vec3>& vertices, const glm::vec3& color);
    // Reads vectors[i] for every vertex i: refuses fewer vectors than vertices
    // (std::invalid_argument, nothing uploaded).
    buffer_t(const std::vector<glm::vec3>& vertices, const std::vector<glm::vec3>& vectors, const glm::vec3& color);

    // The same layouts from raw arrays of `count` positions (and vectors) spaced
    // `*_stride` floats apart, so callers can upload without an intermediate copy.
    buffer_t(const float* positions, std::size_t count, std::size_t positions_stride);
    buffer_t(const float* positions, std::size_t count, std::size_t positions_stride, const glm::vec3& color);
    // The last reads `count` vectors: check_vector_count() is the refusal for a
    // caller that knows how many it has.
    buffer_t(const float* positions, std::size_t count, std::size_t positions_stride, const float* vectors,
             std::size_t vectors_stride, const glm::vec3& color);
    static void check_vector_count(std::size_t vertices, std::size_t vectors);

    // Floats in one record of each layout: position; position, colour; position, colour, vector.
    enum class layout_t : std::size_t { position = 3, position_color = 6, position_color_vector = 9 };
    // Lets `write` fill the new vertex store in place, so a generator needs no list
    // of its own: it gets room for `count` records of `layout` and writes all of them.
    using records_writer_t = std::function<void(float* records)>;
    buffer_t(std::size_t count, layout_t layout, const records_writer_t& write);

    ~buffer_t();
    buffer_t(const buffer_t&) = delete;
    buffer_t& operator=(const buffer_t&) = delete;

    // Both refuse (std::invalid_argument, nothing uploaded) an index at or past
    // the vertex count, which would make the driver read outside the vertex buffer.
    void add_index_buffer(const std::vector<unsigned int>& indices);
    void add_index_buffer(const unsigned int* indices, std::size_t count);
    // The refusal itself, for a caller that fills an element store in place.
    static void check_indices(const unsigned int* indices, std::size_t count, unsigned int vertices_number);
    // The same, with `write` filling the new element store of `count` indices in place.
    using indices_writer_t = std::function<void(unsigned int* indices)>;
    void add_index_buffer(std::size_t count, const indices_writer_t& write);

    // For a host: each acts on the context as its name says, and the three that may
    // change a vertex array other than this buffer's own (whichever is bound) tell
    // the draw path so (gl_state.h). The draw path itself uses bind_vertex_array.
    void bind() const;
    void unbind() const;
    void enable_vertex_attribs() const;
    void disable_vertex_attribs() const;

    // Binds the vertex array, with this buffer's layout recorded in it: recorded
    // now if it never was, or if a vertex array may have been changed since.
    void bind_vertex_array(gl_state_t& gl);
    // Records the layout in the vertex array (binding it and the vertex buffer):
    // attribute arrays enabled and pointed, the other layout locations disabled,
    // the element buffer, or none.
    void record_layout(gl_state_t& gl);

    // Writes `count` rows of components_at(location) floats, `values_stride`
    // floats apart, into rows `first` on of the attribute at `location` (one of
    // the layout's or one set with set_attribute), in the GL buffer as it is (no
    // new GL buffer, nothing else rebuilt): the next draw of every object using
    // the buffer sees them. Refuses (std::invalid_argument, nothing written) a
    // location the buffer lacks and rows at or past the vertex count.
    void update(int location, const float* values, std::size_t count, std::size_t values_stride,
                std::size_t first);
    // Floats per vertex of the attribute at `location`; refuses (as update) one the buffer lacks.
    int components_at(int location) const;
    // Takes the vertex store, layout and vertex count of `other` (a buffer just
    // built from the new vertices), which gets this one's to let go of. The index
    // list stays; refuses (std::invalid_argument, nothing changed) a count that
    // an index of it is not below. Attributes set with set_attribute go with the
    // old store: they were made for the old vertices.
    void take_vertices(buffer_t& other);

    // Moves on with every change of the positions (update at location 0,
    // take_vertices), for copies of what they span.
    std::uint64_t positions_revision() const { return positions_revision_; }

    // Moves on with every change to what a draw reads of the buffer (its index
    // list, its vertex store and layout, its attributes of the caller's own), so
    // copies of it know when they are stale.
    std::uint64_t revision() const { return revision_; }

    // An attribute of the caller's own at `location`, `components` (1..4) floats per
    // vertex, `vertices_number()` of them at `data`, kept in a GL buffer of its own
    // beside the interleaved records. Replaces an earlier one at the same location.
    // Refuses (std::invalid_argument, nothing changed) a location the interleaved
    // records use (0, 3, 6), one past the context's GL_MAX_VERTEX_ATTRIBS, and a
    // component count outside 1..4.
    void set_attribute(int location, int components, const float* data);
    static void check_attribute(int location, int components);
    struct extra_attrib_t {
        int location;
        int components;
        unsigned int vbo;
    };
    const std::vector<extra_attrib_t>& extra_attributes() const { return extras; }

    // The positions as the GPU holds them, three floats per vertex, read back
    // from the vertex buffer (the engine keeps no copy of its own).
    std::vector<float> read_positions() const;

    // The box its positions span, found once per change of them (read back from
    // the vertex buffer through GL_COPY_READ_BUFFER, which no draw tracks) in the
    // context current, which must be of the buffer's share group.
    struct bounds_t {
        glm::vec3 low{0.0f};
        glm::vec3 high{0.0f};
        bool empty = true;
    };
    const bounds_t& bounds() const;

    bool have_idx_buffer() const { return has_index_buffer; }
    unsigned int indices_number() const { return index_count; }
    unsigned int vertices_number() const { return vertex_count; }

    unsigned int vertex_array_id() const { return vao; }
    unsigned int vertex_buffer_id() const { return vbo; }
    unsigned int index_buffer_id() const { return has_index_buffer ? ibo : 0; }
    const std::vector<vertex_attrib_t>& attributes() const { return attribs; }
    int record_stride() const { return stride; }
    // The share group its GL names belong to.
    const gl_group_ref& gl_group() const { return owner; }
    // Its vertex array in the current context (GL shares buffers within a share
    // group, never vertex arrays: another context of the group gets one of its own).
    unsigned int vertex_array_here() const;

private:
    // `data` holds the records already laid out; without it `write` fills the store.
    void create(std::size_t count, layout_t layout, const float* data, const records_writer_t& write);
    void release() noexcept;
    // The layout's attribute at `location`; refuses (std::invalid_argument naming `what`) one it lacks.
    const vertex_attrib_t& attribute_at(int location, const char* what) const;
    // The attribute set with set_attribute at `location`, or none.
    const extra_attrib_t* extra_at(int location) const;
    void update_extra(const extra_attrib_t& extra, const float* values, std::size_t count, std::size_t values_stride,
                      std::size_t first);
    // Makes a new element store current, filled by `upload` while it is bound.
    void replace_index_buffer(std::size_t count, const std::function<void()>& upload);

    // The revisions a layout was recorded at: the buffer's own and the stamp of
    // the vertex array's context. Recorded again when either has moved on.
    struct layout_stamp_t {
        std::uint64_t buffer_revision = 0;
        gl_context_stamp_t context;
    };
    struct other_vertex_array_t {
        gl_context_ref context;
        unsigned int name = 0;
        layout_stamp_t layout;
    };
    // The vertex array of the context current for drawing, with its layout stamp.
    std::pair<unsigned int, layout_stamp_t*> vertex_array_entry_here();

    unsigned int vbo = 0;
    unsigned int vao = 0;
    unsigned int vertex_count = 0;
    unsigned int ibo = 0;
    unsigned int index_count = 0;
    bool has_index_buffer = false;
    std::vector<vertex_attrib_t> attribs;
    int stride = 0;
    std::vector<extra_attrib_t> extras;
    gl_group_ref owner;
    gl_context_ref vao_context;
    layout_stamp_t vao_layout;
    mutable std::vector<other_vertex_array_t> other_vertex_arrays;
    std::uint64_t revision_ = 1;
    std::uint64_t positions_revision_ = 1;
    mutable bounds_t bounds_;
    mutable std::uint64_t bounds_revision = 0;  // the positions' revision bounds_ holds for
};

}  // namespace TS
