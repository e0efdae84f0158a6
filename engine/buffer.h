#pragma once

#include <cstddef>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/fwd.h"

namespace TS {

// The GPU copy of one mesh: a vertex array, one vertex buffer of interleaved
// float records (position at location 0, colour at 3, vector at 6) and, once
// added, an element buffer of 32-bit indices. Move-only; owns its GL names.
class buffer_t {
public:
    struct vertex_attrib_t {
        int location;
        int components;
        int offset;
    };

    explicit buffer_t(const std::vector<glm::vec3>& vertices);
    buffer_t(const std::vector<glm::vec3>& vertices, const glm::vec3& color);
    // Reads vectors[i] for every vertex i: the caller makes sure there are enough.
    buffer_t(const std::vector<glm::vec3>& vertices, const std::vector<glm::vec3>& vectors, const glm::vec3& color);

    // The same layouts from raw arrays of `count` positions (and vectors) spaced
    // `*_stride` floats apart, so callers can upload without an intermediate copy.
    buffer_t(const float* positions, std::size_t count, std::size_t positions_stride);
    buffer_t(const float* positions, std::size_t count, std::size_t positions_stride, const glm::vec3& color);
    buffer_t(const float* positions, std::size_t count, std::size_t positions_stride, const float* vectors,
             std::size_t vectors_stride, const glm::vec3& color);

    ~buffer_t();
    buffer_t(const buffer_t&) = delete;
    buffer_t& operator=(const buffer_t&) = delete;
    buffer_t(buffer_t&& other) noexcept;
    buffer_t& operator=(buffer_t&& other) noexcept;

    void add_index_buffer(const std::vector<unsigned int>& indices);
    void add_index_buffer(const unsigned int* indices, std::size_t count);

    void bind() const;
    void unbind() const;
    void enable_vertex_attribs() const;
    void disable_vertex_attribs() const;

    bool have_idx_buffer() const { return has_index_buffer; }
    unsigned int indices_number() const { return index_count; }
    unsigned int vertices_number() const { return vertex_count; }

    unsigned int vertex_array_id() const { return vao; }
    unsigned int vertex_buffer_id() const { return vbo; }
    unsigned int index_buffer_id() const { return has_index_buffer ? ibo : 0; }
    const std::vector<vertex_attrib_t>& attributes() const { return attribs; }
    int record_stride() const { return stride; }

private:
    void create(const float* positions, std::size_t count, std::size_t positions_stride, const glm::vec3* color,
                const float* vectors, std::size_t vectors_stride);
    void release() noexcept;

    unsigned int vbo = 0;
    unsigned int vao = 0;
    unsigned int vertex_count = 0;
    unsigned int ibo = 0;
    unsigned int index_count = 0;
    bool has_index_buffer = false;
    std::vector<vertex_attrib_t> attribs;
    int stride = 0;
};

}  // namespace TS
