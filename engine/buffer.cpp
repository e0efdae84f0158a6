#include "engine/buffer.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

#include <GL/glew.h>

#include "engine/gl_loader.h"

namespace TS {

namespace {
constexpr std::size_t vec3_floats = 3;
}

buffer_t::buffer_t(const std::vector<glm::vec3>& vertices)
    : buffer_t(vertices.empty() ? nullptr : &vertices[0].x, vertices.size(), vec3_floats) {}

buffer_t::buffer_t(const std::vector<glm::vec3>& vertices, const glm::vec3& color)
    : buffer_t(vertices.empty() ? nullptr : &vertices[0].x, vertices.size(), vec3_floats, color) {}

buffer_t::buffer_t(const std::vector<glm::vec3>& vertices, const std::vector<glm::vec3>& vectors,
                   const glm::vec3& color)
    : buffer_t(vertices.empty() ? nullptr : &vertices[0].x, vertices.size(), vec3_floats,
               vectors.empty() ? nullptr : &vectors[0].x, vec3_floats, color) {}

buffer_t::buffer_t(const float* positions, std::size_t count, std::size_t positions_stride) {
    create(positions, count, positions_stride, nullptr, nullptr, 0);
}

buffer_t::buffer_t(const float* positions, std::size_t count, std::size_t positions_stride, const glm::vec3& color) {
    create(positions, count, positions_stride, &color, nullptr, 0);
}

buffer_t::buffer_t(const float* positions, std::size_t count, std::size_t positions_stride, const float* vectors,
                   std::size_t vectors_stride, const glm::vec3& color) {
    create(positions, count, positions_stride, &color, vectors, vectors_stride);
}

void buffer_t::create(const float* positions, std::size_t count, std::size_t positions_stride,
                      const glm::vec3* color, const float* vectors, std::size_t vectors_stride) {
    require_gl();
    vertex_count = static_cast<unsigned int>(count);
    index_count = 0;
    has_index_buffer = false;
    attribs.clear();

    const std::size_t record_floats = vectors ? 9 : (color ? 6 : 3);
    const std::size_t record_bytes = record_floats * sizeof(float);

    glGenBuffers(1, &vbo);
    glGenVertexArrays(1, &vao);

    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    const auto size = static_cast<GLsizeiptr>(count * record_bytes);
    if (!color && positions_stride == vec3_floats) {
        glBufferData(GL_ARRAY_BUFFER, size, count ? positions : nullptr, GL_STATIC_DRAW);
    } else {
        // Write the interleaved records straight into the driver's store: one pass
        // over the input, no temporary copy of our own.
        glBufferData(GL_ARRAY_BUFFER, size, nullptr, GL_STATIC_DRAW);
        if (count != 0) {
            auto* out = static_cast<float*>(glMapBufferRange(GL_ARRAY_BUFFER, 0, size,
                                                             GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT));
            std::unique_ptr<float[]> fallback;
            if (out == nullptr) {
                fallback.reset(new float[count * record_floats]);
                out = fallback.get();
            }
            float* record = out;
            for (std::size_t i = 0; i < count; ++i, record += record_floats) {
                const float* p = positions + i * positions_stride;
                record[0] = p[0];
                record[1] = p[1];
                record[2] = p[2];
                if (color) {
                    record[3] = color->x;
                    record[4] = color->y;
                    record[5] = color->z;
                }
                if (vectors) {
                    const float* v = vectors + i * vectors_stride;
                    record[6] = v[0];
                    record[7] = v[1];
                    record[8] = v[2];
                }
            }
            if (fallback)
                glBufferSubData(GL_ARRAY_BUFFER, 0, size, fallback.get());
            else
                glUnmapBuffer(GL_ARRAY_BUFFER);
        }
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);

    attribs.push_back({0, 3, 0});
    if (color) attribs.push_back({3, 3, 12});
    if (vectors) attribs.push_back({6, 3, 24});
    stride = static_cast<int>(record_bytes);
}

buffer_t::~buffer_t() { release(); }

void buffer_t::release() noexcept {
    if (vbo == 0 && vao == 0 && !has_index_buffer) return;
    if (gl_loaded()) {
        if (vbo != 0) glDeleteBuffers(1, &vbo);
        if (vao != 0) glDeleteVertexArrays(1, &vao);
        if (has_index_buffer && ibo != 0) glDeleteBuffers(1, &ibo);
    }
    vbo = vao = ibo = 0;
    has_index_buffer = false;
}

buffer_t::buffer_t(buffer_t&& other) noexcept
    : vbo(std::exchange(other.vbo, 0)),
      vao(std::exchange(other.vao, 0)),
      vertex_count(std::exchange(other.vertex_count, 0)),
      ibo(std::exchange(other.ibo, 0)),
      index_count(std::exchange(other.index_count, 0)),
      has_index_buffer(std::exchange(other.has_index_buffer, false)),
      attribs(std::move(other.attribs)),
      stride(std::exchange(other.stride, 0)) {}

buffer_t& buffer_t::operator=(buffer_t&& other) noexcept {
    if (this != &other) {
        release();
        vbo = std::exchange(other.vbo, 0);
        vao = std::exchange(other.vao, 0);
        vertex_count = std::exchange(other.vertex_count, 0);
        ibo = std::exchange(other.ibo, 0);
        index_count = std::exchange(other.index_count, 0);
        has_index_buffer = std::exchange(other.has_index_buffer, false);
        attribs = std::move(other.attribs);
        stride = std::exchange(other.stride, 0);
    }
    return *this;
}

void buffer_t::add_index_buffer(const std::vector<unsigned int>& indices) {
    add_index_buffer(indices.data(), indices.size());
}

void buffer_t::add_index_buffer(const unsigned int* indices, std::size_t count) {
    require_gl();
    GLuint new_ibo = 0;
    glGenBuffers(1, &new_ibo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, new_ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(count * sizeof(std::uint32_t)),
                 count ? indices : nullptr, GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    // The replaced element buffer would otherwise stay allocated with no owner.
    if (has_index_buffer && ibo != 0) glDeleteBuffers(1, &ibo);
    ibo = new_ibo;
    index_count = static_cast<unsigned int>(count);
    has_index_buffer = true;
}

void buffer_t::bind() const {
    require_gl();
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    if (has_index_buffer) glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
}

void buffer_t::unbind() const {
    require_gl();
    if (has_index_buffer) glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindVertexArray(0);
}

void buffer_t::enable_vertex_attribs() const {
    require_gl();
    for (const auto& attrib : attribs) glEnableVertexAttribArray(static_cast<GLuint>(attrib.location));
    for (const auto& attrib : attribs)
        glVertexAttribPointer(static_cast<GLuint>(attrib.location), attrib.components, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<const void*>(static_cast<std::uintptr_t>(attrib.offset)));
}

void buffer_t::disable_vertex_attribs() const {
    require_gl();
    for (auto it = attribs.rbegin(); it != attribs.rend(); ++it)
        glDisableVertexAttribArray(static_cast<GLuint>(it->location));
}

}  // namespace TS
