#include "engine/buffer.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include <glad/gl.h>

#include "engine/gl_loader.h"
#include "engine/gl_state.h"

namespace TS {

namespace {
constexpr std::size_t vec3_floats = 3;

const float* checked_vectors(const std::vector<glm::vec3>& vertices, const std::vector<glm::vec3>& vectors) {
    buffer_t::check_vector_count(vertices.size(), vectors.size());
    return vectors.empty() ? nullptr : &vectors[0].x;
}
}  // namespace

void buffer_t::check_vector_count(std::size_t vertices, std::size_t vectors) {
    if (vectors < vertices)
        throw std::invalid_argument("Buffer() needs a vector for every vertex: got " + std::to_string(vectors) +
                                    " vectors for " + std::to_string(vertices) + " vertices");
}

buffer_t::buffer_t(const std::vector<glm::vec3>& vertices)
    : buffer_t(vertices.empty() ? nullptr : &vertices[0].x, vertices.size(), vec3_floats) {}

buffer_t::buffer_t(const std::vector<glm::vec3>& vertices, const glm::vec3& color)
    : buffer_t(vertices.empty() ? nullptr : &vertices[0].x, vertices.size(), vec3_floats, color) {}

buffer_t::buffer_t(const std::vector<glm::vec3>& vertices, const std::vector<glm::vec3>& vectors,
                   const glm::vec3& color)
    : buffer_t(vertices.empty() ? nullptr : &vertices[0].x, vertices.size(), vec3_floats,
               checked_vectors(vertices, vectors), vec3_floats, color) {}

namespace {

// Lets `write` fill a new store of `count` elements for the buffer bound to
// `target`: in place through a mapping, or through a copy if the driver refuses one.
template <class T, class Writer>
void fill_store(GLenum target, std::size_t count, const Writer& write) {
    const auto bytes = static_cast<GLsizeiptr>(count * sizeof(T));
    glBufferData(target, bytes, nullptr, GL_STATIC_DRAW);
    if (count == 0) return;
    void* mapped = glMapBufferRange(target, 0, bytes, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT);
    if (mapped == nullptr) {
        std::unique_ptr<T[]> copy(new T[count]);
        write(copy.get());
        glBufferSubData(target, 0, bytes, copy.get());
        return;
    }
    struct unmap_guard {
        GLenum target;
        ~unmap_guard() { glUnmapBuffer(target); }
    } guard{target};
    write(static_cast<T*>(mapped));
}

// Record i: positions[i], then color, then vectors[i], as far as they are given.
void interleave(float* out, std::size_t count, const float* positions, std::size_t positions_stride,
                const glm::vec3* color, const float* vectors, std::size_t vectors_stride) {
    const std::size_t record_floats = vectors ? 9 : (color ? 6 : 3);
    for (std::size_t i = 0; i < count; ++i, out += record_floats) {
        const float* p = positions + i * positions_stride;
        out[0] = p[0];
        out[1] = p[1];
        out[2] = p[2];
        if (color) {
            out[3] = color->x;
            out[4] = color->y;
            out[5] = color->z;
        }
        if (vectors) {
            const float* v = vectors + i * vectors_stride;
            out[6] = v[0];
            out[7] = v[1];
            out[8] = v[2];
        }
    }
}

}  // namespace

buffer_t::buffer_t(const float* positions, std::size_t count, std::size_t positions_stride) {
    if (positions_stride == vec3_floats) {
        create(count, layout_t::position, positions, nullptr);
        return;
    }
    create(count, layout_t::position, nullptr, [=](float* records) {
        interleave(records, count, positions, positions_stride, nullptr, nullptr, 0);
    });
}

buffer_t::buffer_t(const float* positions, std::size_t count, std::size_t positions_stride, const glm::vec3& color) {
    create(count, layout_t::position_color, nullptr, [=, &color](float* records) {
        interleave(records, count, positions, positions_stride, &color, nullptr, 0);
    });
}

buffer_t::buffer_t(const float* positions, std::size_t count, std::size_t positions_stride, const float* vectors,
                   std::size_t vectors_stride, const glm::vec3& color) {
    create(count, layout_t::position_color_vector, nullptr, [=, &color](float* records) {
        interleave(records, count, positions, positions_stride, &color, vectors, vectors_stride);
    });
}

buffer_t::buffer_t(std::size_t count, layout_t layout, const records_writer_t& write) {
    create(count, layout, nullptr, write);
}

void buffer_t::create(std::size_t count, layout_t layout, const float* data, const records_writer_t& write) {
    require_current_context();
    vao_context = current_gl_context();
    owner = vao_context ? group_of(*vao_context) : nullptr;
    vertex_count = static_cast<unsigned int>(count);
    index_count = 0;
    has_index_buffer = false;
    attribs.clear();

    const auto record_floats = static_cast<std::size_t>(layout);
    glGenBuffers(1, &vbo);
    glGenVertexArrays(1, &vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    try {
        if (data != nullptr || count == 0)
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(count * record_floats * sizeof(float)),
                         count ? data : nullptr, GL_STATIC_DRAW);
        else
            fill_store<float>(GL_ARRAY_BUFFER, count * record_floats, write);
    } catch (...) {
        // No destructor runs for a constructor that throws: give the names back here.
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        release();
        throw;
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);

    attribs.push_back({0, 3, 0});
    if (layout != layout_t::position) attribs.push_back({3, 3, 12});
    if (layout == layout_t::position_color_vector) attribs.push_back({6, 3, 24});
    stride = static_cast<int>(record_floats * sizeof(float));
}

buffer_t::~buffer_t() { release(); }

void buffer_t::release() noexcept {
    if (vbo == 0 && vao == 0 && !has_index_buffer && other_vertex_arrays.empty()) return;
    release_gl_name(owner, gl_name_kind_t::buffer, vbo);
    release_vertex_array(vao_context, vao);
    for (const auto& other : other_vertex_arrays) release_vertex_array(other.first, other.second);
    other_vertex_arrays.clear();
    if (has_index_buffer) release_gl_name(owner, gl_name_kind_t::buffer, ibo);
    vbo = vao = ibo = 0;
    has_index_buffer = false;
}

void buffer_t::add_index_buffer(const std::vector<unsigned int>& indices) {
    add_index_buffer(indices.data(), indices.size());
}

void buffer_t::check_indices(const unsigned int* indices, std::size_t count, unsigned int vertices_number) {
    for (std::size_t i = 0; i < count; ++i)
        if (indices[i] >= vertices_number)
            throw std::invalid_argument("index " + std::to_string(indices[i]) + " at position " + std::to_string(i) +
                                        " is out of range for a buffer of " + std::to_string(vertices_number) +
                                        " vertices");
}

void buffer_t::add_index_buffer(const unsigned int* indices, std::size_t count) {
    require_own_context(owner.get(), "Buffer");
    check_indices(indices, count, vertex_count);
    replace_index_buffer(count, [&] {
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(count * sizeof(std::uint32_t)),
                     count ? indices : nullptr, GL_STATIC_DRAW);
    });
}

void buffer_t::add_index_buffer(std::size_t count, const indices_writer_t& write) {
    require_own_context(owner.get(), "Buffer");
    replace_index_buffer(count, [&] { fill_store<unsigned int>(GL_ELEMENT_ARRAY_BUFFER, count, write); });
}

void buffer_t::replace_index_buffer(std::size_t count, const std::function<void()>& upload) {
    require_current_context();
    // Binding the new element buffer, and then 0, changes the bound vertex array's.
    note_vertex_array_change();
    GLuint new_ibo = 0;
    glGenBuffers(1, &new_ibo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, new_ibo);
    try {
        upload();
    } catch (...) {
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        glDeleteBuffers(1, &new_ibo);
        throw;
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    // The replaced element buffer would otherwise stay allocated with no owner.
    if (has_index_buffer) release_gl_name(owner, gl_name_kind_t::buffer, ibo);
    ibo = new_ibo;
    index_count = static_cast<unsigned int>(count);
    has_index_buffer = true;
}

void buffer_t::bind() const {
    require_own_context(owner.get(), "Buffer");
    require_gl();
    glBindVertexArray(vertex_array_here());
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    if (has_index_buffer) glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
}

unsigned int buffer_t::vertex_array_here() const {
    const gl_context_t* here = detail::draw_context != nullptr ? detail::draw_context : current_gl_context().get();
    if (here == nullptr || !vao_context || here == vao_context.get()) return vao;
    for (const auto& other : other_vertex_arrays)
        if (other.first.get() == here) return other.second;
    GLuint name = 0;
    glGenVertexArrays(1, &name);
    other_vertex_arrays.emplace_back(current_gl_context(), name);
    return name;
}

void buffer_t::unbind() const {
    require_own_context(owner.get(), "Buffer");
    require_gl();
    note_vertex_array_change();
    if (has_index_buffer) glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindVertexArray(0);
}

namespace {
void point_attribute(const buffer_t::vertex_attrib_t& attrib, int stride) {
    glEnableVertexAttribArray(static_cast<GLuint>(attrib.location));
    glVertexAttribPointer(static_cast<GLuint>(attrib.location), attrib.components, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(static_cast<std::uintptr_t>(attrib.offset)));
}
}  // namespace

void buffer_t::enable_vertex_attribs() const {
    require_own_context(owner.get(), "Buffer");
    require_gl();
    note_vertex_array_change();
    for (const auto& attrib : attribs) glEnableVertexAttribArray(static_cast<GLuint>(attrib.location));
    for (const auto& attrib : attribs)
        glVertexAttribPointer(static_cast<GLuint>(attrib.location), attrib.components, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<const void*>(static_cast<std::uintptr_t>(attrib.offset)));
}

void buffer_t::disable_vertex_attribs() const {
    require_own_context(owner.get(), "Buffer");
    require_gl();
    note_vertex_array_change();
    for (auto it = attribs.rbegin(); it != attribs.rend(); ++it)
        glDisableVertexAttribArray(static_cast<GLuint>(it->location));
}

void buffer_t::bind_vertex_array(gl_state_t& gl) {
    if (recorded_layout_version == vertex_arrays_version())
        gl.bind_vertex_array(vertex_array_here());
    else
        record_layout(gl);
}

void buffer_t::record_layout(gl_state_t& gl) {
    gl.bind_vertex_array(vertex_array_here());
    gl.bind_array_buffer(vbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, has_index_buffer ? ibo : 0);
    // Every location a layout uses: another buffer's enable_vertex_attribs may have
    // switched on one that this layout has not.
    for (const GLuint location : {0u, 3u, 6u}) {
        const vertex_attrib_t* used = nullptr;
        for (const auto& attrib : attribs)
            if (static_cast<GLuint>(attrib.location) == location) used = &attrib;
        if (used != nullptr)
            point_attribute(*used, stride);
        else
            glDisableVertexAttribArray(location);
    }
    recorded_layout_version = vertex_arrays_version();
}

}  // namespace TS
