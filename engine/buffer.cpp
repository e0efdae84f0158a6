#include "engine/buffer.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include <glad/gl.h>
#include <glm/common.hpp>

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

// The largest of `count` indices, and the same while copying them to `out`:
// sixteen running maxima at a time, so that the compiler's vector code has
// independent chains. On x86-64 each is built for the baseline too (SSE2, which
// has no unsigned 32-bit maximum, so the loop runs at a third of a copy's speed)
// and for AVX2, chosen when the library loads; there the check costs next to
// nothing beside the copy.
#if defined(__x86_64__) && defined(__has_attribute)
#if __has_attribute(target_clones)
#define TESSOR_INDEX_LOOP_CLONES __attribute__((target_clones("avx2", "default")))
#endif
#endif
#ifndef TESSOR_INDEX_LOOP_CLONES
#define TESSOR_INDEX_LOOP_CLONES
#endif

TESSOR_INDEX_LOOP_CLONES
unsigned int largest_index(const unsigned int* indices, std::size_t count) {
    constexpr std::size_t lanes = 16;
    unsigned int largest[lanes] = {};
    std::size_t i = 0;
    for (; i + lanes <= count; i += lanes)
        for (std::size_t lane = 0; lane < lanes; ++lane)
            largest[lane] = indices[i + lane] > largest[lane] ? indices[i + lane] : largest[lane];
    unsigned int overall = 0;
    for (; i < count; ++i) overall = indices[i] > overall ? indices[i] : overall;
    for (const unsigned int lane : largest) overall = lane > overall ? lane : overall;
    return overall;
}

TESSOR_INDEX_LOOP_CLONES
unsigned int copy_indices(unsigned int* out, const unsigned int* indices, std::size_t count) {
    constexpr std::size_t lanes = 16;
    unsigned int largest[lanes] = {};
    std::size_t i = 0;
    for (; i + lanes <= count; i += lanes)
        for (std::size_t lane = 0; lane < lanes; ++lane) {
            const unsigned int index = indices[i + lane];
            out[i + lane] = index;
            largest[lane] = index > largest[lane] ? index : largest[lane];
        }
    unsigned int overall = 0;
    for (; i < count; ++i) {
        out[i] = indices[i];
        overall = indices[i] > overall ? indices[i] : overall;
    }
    for (const unsigned int lane : largest) overall = lane > overall ? lane : overall;
    return overall;
}

[[noreturn]] void throw_first_index_out_of_range(const unsigned int* indices, std::size_t count,
                                                 unsigned int vertices_number) {
    for (std::size_t i = 0; i < count; ++i)
        if (indices[i] >= vertices_number)
            throw std::invalid_argument("index " + std::to_string(indices[i]) + " at position " + std::to_string(i) +
                                        " is out of range for a buffer of " + std::to_string(vertices_number) +
                                        " vertices");
    throw std::logic_error("no index out of range");
}

// Lets `write` fill a new store of `count` elements for the buffer bound to
// `target`: in place through a mapping, or through a copy if the driver refuses one.
template <class T, class Writer>
void fill_store(GLenum target, std::size_t count, const Writer& write) {
    const auto bytes = static_cast<GLsizeiptr>(count * sizeof(T));
    glBufferData(target, bytes, nullptr, GL_STATIC_DRAW);
    if (count == 0) return;
    // The store was made just now and nothing uses it: no invalidation (a driver
    // may give the buffer fresh storage for it, zeroed a second time) and no wait.
    void* mapped = glMapBufferRange(target, 0, bytes, GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT);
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
// One loop per layout, with the record size fixed at compile time: the copies
// then become straight moves, which matters for meshes of a million vertices.
template <std::size_t record_floats>
void interleave_records(float* out, std::size_t count, const float* positions, std::size_t positions_stride,
                        const glm::vec3* color, const float* vectors, std::size_t vectors_stride) {
    const float c[3] = {color ? color->x : 0.0f, color ? color->y : 0.0f, color ? color->z : 0.0f};
    for (std::size_t i = 0; i < count; ++i, out += record_floats) {
        const float* p = positions + i * positions_stride;
        out[0] = p[0];
        out[1] = p[1];
        out[2] = p[2];
        if (record_floats >= 6) {
            out[3] = c[0];
            out[4] = c[1];
            out[5] = c[2];
        }
        if (record_floats == 9) {
            const float* v = vectors + i * vectors_stride;
            out[6] = v[0];
            out[7] = v[1];
            out[8] = v[2];
        }
    }
}

void interleave(float* out, std::size_t count, const float* positions, std::size_t positions_stride,
                const glm::vec3* color, const float* vectors, std::size_t vectors_stride) {
    if (vectors)
        interleave_records<9>(out, count, positions, positions_stride, color, vectors, vectors_stride);
    else if (color)
        interleave_records<6>(out, count, positions, positions_stride, color, nullptr, 0);
    else
        interleave_records<3>(out, count, positions, positions_stride, nullptr, nullptr, 0);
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
    const context_kept_t kept;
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
    const context_kept_t kept;
    if (vbo == 0 && vao == 0 && !has_index_buffer && other_vertex_arrays.empty() && extras.empty()) return;
    release_gl_name(owner, gl_name_kind_t::buffer, vbo);
    release_vertex_array(vao_context, vao);
    for (const auto& other : other_vertex_arrays) release_vertex_array(other.context, other.name);
    other_vertex_arrays.clear();
    if (has_index_buffer) release_gl_name(owner, gl_name_kind_t::buffer, ibo);
    for (const auto& extra : extras) release_gl_name(owner, gl_name_kind_t::buffer, extra.vbo);
    extras.clear();
    vbo = vao = ibo = 0;
    has_index_buffer = false;
}

void buffer_t::add_index_buffer(const std::vector<unsigned int>& indices) {
    add_index_buffer(indices.data(), indices.size());
}

void buffer_t::check_indices(const unsigned int* indices, std::size_t count, unsigned int vertices_number) {
    // Only a refusal looks for the first index out of range.
    if (count == 0 || largest_index(indices, count) < vertices_number) return;
    throw_first_index_out_of_range(indices, count, vertices_number);
}

void buffer_t::add_index_buffer(const unsigned int* indices, std::size_t count) {
    const context_kept_t kept;
    require_own_context(owner.get(), "Buffer");
    // The indices are checked while they are copied into the new element store,
    // in one pass over them; a refusal drops that store before it is ever used,
    // leaving the buffer as it was.
    replace_index_buffer(count, [&] {
        unsigned int largest = 0;
        fill_store<unsigned int>(GL_ELEMENT_ARRAY_BUFFER, count,
                                 [&](unsigned int* store) { largest = copy_indices(store, indices, count); });
        if (count != 0 && largest >= vertex_count) throw_first_index_out_of_range(indices, count, vertex_count);
    });
}

void buffer_t::add_index_buffer(std::size_t count, const indices_writer_t& write) {
    const context_kept_t kept;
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
    ++revision_;
}

namespace {
// Locations that some buffer's own attribute has used, one bit each: a vertex
// array recording its layout disables those it does not use, since the host
// calls (enable_vertex_attribs) act on whichever vertex array is bound.
// Atomic: buffers of two unrelated graphs may be given attributes on two threads.
std::atomic<std::uint64_t> extra_locations_seen{0};
constexpr int max_extra_location = 63;

bool is_record_location(int location) { return location == 0 || location == 3 || location == 6; }

void point_extra(const buffer_t::extra_attrib_t& extra) {
    glEnableVertexAttribArray(static_cast<GLuint>(extra.location));
    glVertexAttribPointer(static_cast<GLuint>(extra.location), extra.components, GL_FLOAT, GL_FALSE, 0, nullptr);
}
}  // namespace

void buffer_t::check_attribute(int location, int components) {
    if (is_record_location(location))
        throw std::invalid_argument("set_attribute(): location " + std::to_string(location) +
                                    " is one of the buffer's own (0 position, 3 colour, 6 vectors)");
    const int max_attribs = std::min(max_vertex_attribs_here(), max_extra_location + 1);
    if (location < 0 || location >= max_attribs)
        throw std::invalid_argument("set_attribute(): location " + std::to_string(location) +
                                    " is outside 0.." + std::to_string(max_attribs - 1));
    if (components < 1 || components > 4)
        throw std::invalid_argument("set_attribute(): an attribute has 1 to 4 components, got " +
                                    std::to_string(components));
}

void buffer_t::set_attribute(int location, int components, const float* data) {
    const context_kept_t kept;
    require_own_context(owner.get(), "Buffer");
    check_attribute(location, components);
    require_current_context();
    GLuint name = 0;
    glGenBuffers(1, &name);
    glBindBuffer(GL_ARRAY_BUFFER, name);
    glBufferData(GL_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(static_cast<std::size_t>(vertex_count) * components * sizeof(float)),
                 vertex_count ? data : nullptr, GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    auto same = std::find_if(extras.begin(), extras.end(), [&](const extra_attrib_t& e) { return e.location == location; });
    if (same != extras.end()) {
        release_gl_name(owner, gl_name_kind_t::buffer, same->vbo);
        *same = {location, components, name};
    } else {
        extras.push_back({location, components, name});
    }
    extra_locations_seen.fetch_or(std::uint64_t{1} << location, std::memory_order_relaxed);
    // This buffer's vertex arrays record their layout again, in every context;
    // the current context's others must disable a location they may never have.
    ++revision_;
    note_vertex_array_change();
}

std::vector<float> buffer_t::read_positions() const {
    const context_kept_t kept;
    require_own_context(owner.get(), "Buffer");
    require_current_context();
    std::vector<float> positions(static_cast<std::size_t>(vertex_count) * 3);
    if (vertex_count == 0) return positions;
    const auto record_floats = static_cast<std::size_t>(stride) / sizeof(float);
    std::vector<float> records(record_floats == 3 ? 0 : static_cast<std::size_t>(vertex_count) * record_floats);
    float* target = record_floats == 3 ? positions.data() : records.data();
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glGetBufferSubData(GL_ARRAY_BUFFER, 0,
                       static_cast<GLsizeiptr>(static_cast<std::size_t>(vertex_count) * record_floats * sizeof(float)),
                       target);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    if (record_floats != 3)
        for (std::size_t i = 0; i < vertex_count; ++i)
            std::copy_n(&records[i * record_floats], 3, &positions[i * 3]);
    return positions;
}

const buffer_t::bounds_t& buffer_t::bounds() const {
    if (bounds_revision == positions_revision_) return bounds_;
    bounds_ = bounds_t();
    bounds_revision = positions_revision_;
    const std::size_t count = vertex_count;
    if (count == 0) return bounds_;
    const auto record_floats = static_cast<std::size_t>(stride) / sizeof(float);
    std::vector<float> records(count * record_floats);
    glBindBuffer(GL_COPY_READ_BUFFER, vbo);
    glGetBufferSubData(GL_COPY_READ_BUFFER, 0, static_cast<GLsizeiptr>(records.size() * sizeof(float)),
                       records.data());
    glBindBuffer(GL_COPY_READ_BUFFER, 0);
    bounds_.low = bounds_.high = glm::vec3(records[0], records[1], records[2]);
    for (std::size_t i = 0; i < count; ++i) {
        const float* p = &records[i * record_floats];
        const glm::vec3 position(p[0], p[1], p[2]);
        bounds_.low = glm::min(bounds_.low, position);
        bounds_.high = glm::max(bounds_.high, position);
    }
    bounds_.empty = false;
    return bounds_;
}

void buffer_t::bind() const {
    require_own_context(owner.get(), "Buffer");
    require_gl();
    glBindVertexArray(vertex_array_here());
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    if (has_index_buffer) glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
}

unsigned int buffer_t::vertex_array_here() const {
    return const_cast<buffer_t*>(this)->vertex_array_entry_here().first;
}

namespace {
// The context a draw works in, or the one current outside a draw.
const gl_context_t* context_here() {
    return detail::draw_context != nullptr ? detail::draw_context : current_gl_context().get();
}
}  // namespace

std::pair<unsigned int, buffer_t::layout_stamp_t*> buffer_t::vertex_array_entry_here() {
    const gl_context_t* here = context_here();
    if (here == nullptr || !vao_context || here == vao_context.get()) return {vao, &vao_layout};
    for (auto& other : other_vertex_arrays)
        if (other.context.get() == here) return {other.name, &other.layout};
    GLuint name = 0;
    glGenVertexArrays(1, &name);
    other_vertex_arrays.push_back({current_gl_context(), name, {}});
    return {name, &other_vertex_arrays.back().layout};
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
    if (extras.empty()) return;
    for (const auto& extra : extras) {
        glBindBuffer(GL_ARRAY_BUFFER, extra.vbo);
        point_extra(extra);
    }
    // As bind() left it.
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
}

void buffer_t::disable_vertex_attribs() const {
    require_own_context(owner.get(), "Buffer");
    require_gl();
    note_vertex_array_change();
    for (auto it = extras.rbegin(); it != extras.rend(); ++it)
        glDisableVertexAttribArray(static_cast<GLuint>(it->location));
    for (auto it = attribs.rbegin(); it != attribs.rend(); ++it)
        glDisableVertexAttribArray(static_cast<GLuint>(it->location));
}

void buffer_t::bind_vertex_array(gl_state_t& gl) {
    const auto here = vertex_array_entry_here();
    const layout_stamp_t& recorded = *here.second;
    if (recorded.buffer_revision == revision_ && recorded.context == stamp_of(context_here()))
        gl.bind_vertex_array(here.first);
    else
        record_layout(gl);
}

void buffer_t::record_layout(gl_state_t& gl) {
    const auto here = vertex_array_entry_here();
    gl.bind_vertex_array(here.first);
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
    const std::uint64_t seen = extra_locations_seen.load(std::memory_order_relaxed);
    if (seen != 0) {
        std::uint64_t own = 0;
        for (const auto& extra : extras) {
            gl.bind_array_buffer(extra.vbo);
            point_extra(extra);
            own |= std::uint64_t{1} << extra.location;
        }
        for (int location = 0; location <= max_extra_location; ++location)
            if (((seen & ~own) >> location) & 1u) glDisableVertexAttribArray(static_cast<GLuint>(location));
        gl.bind_array_buffer(vbo);
    }
    *here.second = {revision_, stamp_of(context_here())};
}

const buffer_t::vertex_attrib_t& buffer_t::attribute_at(int location, const char* what) const {
    std::string locations;
    for (const auto& attrib : attribs) {
        if (attrib.location == location) return attrib;
        locations += (locations.empty() ? "" : ", ") + std::to_string(attrib.location);
    }
    for (const auto& extra : extras) locations += ", " + std::to_string(extra.location);
    throw std::invalid_argument(std::string(what) + ": the buffer has no attribute at location " +
                                std::to_string(location) + "; its locations are " + locations);
}

const buffer_t::extra_attrib_t* buffer_t::extra_at(int location) const {
    for (const auto& extra : extras)
        if (extra.location == location) return &extra;
    return nullptr;
}

int buffer_t::components_at(int location) const {
    if (const extra_attrib_t* extra = extra_at(location)) return extra->components;
    return attribute_at(location, "update()").components;
}

void buffer_t::update_extra(const extra_attrib_t& extra, const float* values, std::size_t count,
                            std::size_t values_stride, std::size_t first) {
    // An attribute of the caller's own is tightly packed in a GL buffer of its
    // own: rows the caller packed the same way go in one copy.
    const auto components = static_cast<std::size_t>(extra.components);
    std::vector<float> packed;
    if (values_stride != components) {
        packed.resize(count * components);
        for (std::size_t i = 0; i < count; ++i)
            std::memcpy(&packed[i * components], values + i * values_stride, components * sizeof(float));
        values = packed.data();
    }
    glBindBuffer(GL_ARRAY_BUFFER, extra.vbo);
    glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(first * components * sizeof(float)),
                    static_cast<GLsizeiptr>(count * components * sizeof(float)), values);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void buffer_t::update(int location, const float* values, std::size_t count, std::size_t values_stride,
                      std::size_t first) {
    const context_kept_t kept;
    const char* const what = "update()";
    require_own_context(owner.get(), "Buffer");
    const extra_attrib_t* extra = extra_at(location);
    const vertex_attrib_t* attrib_ptr = extra ? nullptr : &attribute_at(location, what);
    if (first > vertex_count || count > vertex_count - first)
        throw std::invalid_argument(std::string(what) + ": " + std::to_string(count) + " rows from row " +
                                    std::to_string(first) + " go past the buffer's " + std::to_string(vertex_count) +
                                    " vertices");
    if (count == 0) return;
    require_gl();
    if (extra) {
        update_extra(*extra, values, count, values_stride, first);
        return;
    }
    const vertex_attrib_t& attrib = *attrib_ptr;
    if (location == 0) ++positions_revision_;
    const auto record_bytes = static_cast<std::size_t>(stride);
    const std::size_t value_bytes = static_cast<std::size_t>(attrib.components) * sizeof(float);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    struct unbind_guard {
        ~unbind_guard() { glBindBuffer(GL_ARRAY_BUFFER, 0); }
    } unbind_after;
    if (record_bytes == value_bytes && values_stride == static_cast<std::size_t>(attrib.components)) {
        // The attribute is the whole record: one copy, straight from the caller's memory.
        glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(first * record_bytes),
                        static_cast<GLsizeiptr>(count * record_bytes), values);
        return;
    }
    // Interleaved: the attribute's floats are written into each record where it
    // lies, through a mapping of the rows that keeps what is not written, so the
    // other attributes need no copy of their own anywhere.
    const auto range = static_cast<GLsizeiptr>(count * record_bytes);
    const auto start = static_cast<GLintptr>(first * record_bytes);
    const auto write = [&](unsigned char* records) {
        unsigned char* out = records + attrib.offset;
        if (attrib.components == 3) {
            // The layouts' one case, with the copy's size known: no call per row.
            for (std::size_t i = 0; i < count; ++i, out += record_bytes)
                std::memcpy(out, values + i * values_stride, 3 * sizeof(float));
            return;
        }
        for (std::size_t i = 0; i < count; ++i, out += record_bytes)
            std::memcpy(out, values + i * values_stride, value_bytes);
    };
    if (void* mapped = glMapBufferRange(GL_ARRAY_BUFFER, start, range, GL_MAP_WRITE_BIT)) {
        write(static_cast<unsigned char*>(mapped));
        glUnmapBuffer(GL_ARRAY_BUFFER);
        return;
    }
    // A driver that will not map: the rows are read, patched and written back.
    std::unique_ptr<unsigned char[]> rows(new unsigned char[static_cast<std::size_t>(range)]);
    glGetBufferSubData(GL_ARRAY_BUFFER, start, range, rows.get());
    write(rows.get());
    glBufferSubData(GL_ARRAY_BUFFER, start, range, rows.get());
}

void buffer_t::take_vertices(buffer_t& other) {
    const context_kept_t kept;
    require_own_context(owner.get(), "Buffer");
    require_own_context(other.owner.get(), "Buffer");
    if (has_index_buffer && index_count > 0 && other.vertex_count < vertex_count) {
        // Read through a target no vertex array holds: the element binding is the bound array's.
        std::vector<unsigned int> indices(index_count);
        glBindBuffer(GL_COPY_READ_BUFFER, ibo);
        glGetBufferSubData(GL_COPY_READ_BUFFER, 0, static_cast<GLsizeiptr>(index_count * sizeof(unsigned int)),
                           indices.data());
        glBindBuffer(GL_COPY_READ_BUFFER, 0);
        try {
            check_indices(indices.data(), indices.size(), other.vertex_count);
        } catch (const std::invalid_argument& error) {
            throw std::invalid_argument("set_vertices(): the buffer's index list does not fit " +
                                        std::to_string(other.vertex_count) + " vertices (" + error.what() +
                                        "): give the buffer an index list that does first");
        }
    }
    std::swap(vbo, other.vbo);
    std::swap(vertex_count, other.vertex_count);
    std::swap(attribs, other.attribs);
    std::swap(stride, other.stride);
    // Attributes of the caller's own were made for the old vertices: a draw
    // would read past their end. They go with the old store (`other` releases them).
    std::swap(extras, other.extras);
    ++revision_;
    ++positions_revision_;
}

}  // namespace TS
