#include "engine/builtin_objects.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <string>

#include <glm/geometric.hpp>

#include "engine/buffer.h"
#include "engine/object.h"
#include "engine/shader_prog.h"

namespace TS {

namespace {

// An object of a buffer with the caller's program, or with a new default one.
std::shared_ptr<object_t> make_object(const std::shared_ptr<buffer_t>& buffer,
                                      const std::shared_ptr<shader_prog_t>& shader_prog) {
    if (shader_prog) return std::make_shared<object_t>(buffer, shader_prog);
    return std::make_shared<object_t>(buffer);
}

}  // namespace

// Function-local statics: built on first use, once, even when threads race to it.
const std::vector<unsigned int>& builtin_objects_t::quad_indices() {
    static const std::vector<unsigned int> indices{0, 1, 2, 0, 2, 3};
    return indices;
}

const std::vector<unsigned int>& builtin_objects_t::box_indices() {
    static const std::vector<unsigned int> indices{
        0, 1, 2, 0, 2, 3,  // -forward
        0, 1, 5, 0, 5, 4,  // -right
        4, 5, 6, 4, 6, 7,  // +forward
        3, 2, 6, 3, 6, 7,  // +right
        1, 5, 6, 1, 6, 2,  // +up
        4, 0, 3, 4, 3, 7,  // -up
    };
    return indices;
}

std::vector<glm::vec3> builtin_objects_t::box_vertices(const glm::vec3& c, const glm::vec3& u, const glm::vec3& r,
                                                       const glm::vec3& f) {
    return {
        ((c - u) - r) - f, ((c + u) - r) - f, ((c + u) + r) - f, ((c - u) + r) - f,
        ((c - u) - r) + f, ((c + u) - r) + f, ((c + u) + r) + f, ((c - u) + r) + f,
    };
}

namespace {

// The subdivision as far as it is kept in memory: every vertex so far, of unit
// length, and the triangles of the newest level. The last pass is never kept:
// its midpoints and triangles are written straight into their destination.
struct icosphere_t {
    std::vector<glm::vec3> vertices;
    std::vector<unsigned int> triangles;
    // Whether the result is one more subdivision of this level.
    bool split_on_output = false;

    std::size_t result_vertices() const { return vertices.size() + (split_on_output ? triangles.size() : 0); }
    std::size_t result_indices() const { return split_on_output ? triangles.size() * 4 : triangles.size(); }
};

glm::vec3 unit_midpoint(const glm::vec3& p, const glm::vec3& q) {
    const glm::vec3 s = p + q;
    return s * (1.0f / glm::length(s));
}

// Calls `put` with the midpoints of every triangle in order: m1 (a, b), m2 (b, c), m3 (a, c).
template <class Put>
void for_each_midpoint(const std::vector<glm::vec3>& v, const std::vector<unsigned int>& triangles, Put&& put) {
    for (std::size_t t = 0; t < triangles.size(); t += 3) {
        const unsigned int a = triangles[t], b = triangles[t + 1], c = triangles[t + 2];
        put(unit_midpoint(v[a], v[b]));
        put(unit_midpoint(v[b], v[c]));
        put(unit_midpoint(v[a], v[c]));
    }
}

// Writes the four triangles of each triangle in order; the midpoints of the
// triangle at index t are vertices i1, i2, i3 = first_midpoint + 3t, +1, +2.
void split_triangles(const std::vector<unsigned int>& triangles, unsigned int first_midpoint, unsigned int* out) {
    unsigned int i1 = first_midpoint;
    for (std::size_t t = 0; t < triangles.size(); t += 3, i1 += 3, out += 12) {
        const unsigned int a = triangles[t], b = triangles[t + 1], c = triangles[t + 2];
        const unsigned int i2 = i1 + 1, i3 = i1 + 2;
        out[0] = a, out[1] = i1, out[2] = i3;
        out[3] = b, out[4] = i2, out[5] = i1;
        out[6] = c, out[7] = i3, out[8] = i2;
        out[9] = i3, out[10] = i1, out[11] = i2;
    }
}

icosphere_t subdivided_icosphere(unsigned int detalisation) {
    const float X = 0.5257311f;
    const float Z = 0.8506508f;
    // 0.99999994 is X² + Z² in float: the scale brings every vertex to unit length.
    const float scale = 1.0f / std::sqrt(0.99999994f);
    const glm::vec3 icosahedron[12] = {
        {-X, 0.0f, Z}, {X, 0.0f, Z},  {-X, 0.0f, -Z}, {X, 0.0f, -Z}, {0.0f, Z, X},  {0.0f, Z, -X},
        {0.0f, -Z, X}, {0.0f, -Z, -X}, {Z, X, 0.0f},  {-Z, X, 0.0f}, {Z, -X, 0.0f}, {-Z, -X, 0.0f},
    };
    static const unsigned int faces[60] = {
        0, 4, 1,  0, 9, 4,  9, 5, 4,  4, 5, 8,  4, 8, 1,  8, 10, 1, 8, 3, 10, 5, 3, 8,  5, 2, 3,  2, 7, 3,
        7, 10, 3, 7, 6, 10, 7, 11, 6, 11, 0, 6, 0, 1, 6,  6, 1, 10, 9, 0, 11, 9, 11, 2, 9, 2, 5,  7, 2, 11,
    };

    const unsigned int passes = detalisation > 0 ? detalisation - 1 : 0;
    const unsigned int kept_passes = passes > 0 ? passes - 1 : 0;
    // Each pass keeps every vertex, adds three per triangle and makes four triangles of one.
    std::size_t kept_triangles = 20;
    for (unsigned int pass = 0; pass < kept_passes; ++pass) kept_triangles *= 4;

    icosphere_t sphere;
    sphere.split_on_output = passes > 0;
    auto& v = sphere.vertices;
    v.reserve(12 + (kept_triangles - 20));
    for (const auto& vertex : icosahedron) v.push_back(vertex * scale);
    sphere.triangles.reserve(kept_triangles * 3);
    sphere.triangles.assign(faces, faces + 60);

    std::vector<unsigned int> next;
    next.reserve(kept_triangles * 3);
    for (unsigned int pass = 0; pass < kept_passes; ++pass) {
        const auto first_midpoint = static_cast<unsigned int>(v.size());
        for_each_midpoint(v, sphere.triangles, [&v](const glm::vec3& m) { v.push_back(m); });
        next.resize(sphere.triangles.size() * 4);
        split_triangles(sphere.triangles, first_midpoint, next.data());
        sphere.triangles.swap(next);
    }
    return sphere;
}

// Writes the result's vertices, moved onto the sphere of `radius` around `center`,
// `stride` floats apart, each followed by `color` when there is one. The values
// are copied first: the output may not alias them, and the compiler can keep them
// in registers.
template <bool with_color>
void write_sphere_vertices(const icosphere_t& sphere, const glm::vec3 center, const float radius,
                           const glm::vec3 color, float* out, const std::size_t stride) {
    auto put = [&](const glm::vec3& v) {
        out[0] = v.x * radius + center.x;
        out[1] = v.y * radius + center.y;
        out[2] = v.z * radius + center.z;
        if (with_color) {
            out[3] = color.x;
            out[4] = color.y;
            out[5] = color.z;
        }
        out += stride;
    };
    for (const auto& vertex : sphere.vertices) put(vertex);
    if (sphere.split_on_output) for_each_midpoint(sphere.vertices, sphere.triangles, put);
}

void write_sphere_indices(const icosphere_t& sphere, unsigned int* out) {
    if (sphere.split_on_output)
        split_triangles(sphere.triangles, static_cast<unsigned int>(sphere.vertices.size()), out);
    else
        std::copy(sphere.triangles.begin(), sphere.triangles.end(), out);
}

}  // namespace

void builtin_objects_t::sphere_geometry(const glm::vec3& center, float radius, unsigned int detalisation,
                                        std::vector<glm::vec3>& vertices, std::vector<unsigned int>& indices) {
    const icosphere_t sphere = subdivided_icosphere(detalisation);
    vertices.resize(sphere.result_vertices());
    indices.resize(sphere.result_indices());
    write_sphere_vertices<false>(sphere, center, radius, glm::vec3(), &vertices[0].x, 3);
    write_sphere_indices(sphere, indices.data());
}

std::shared_ptr<object_t> builtin_objects_t::point(const glm::vec3& position, const glm::vec3& color,
                                                   const std::shared_ptr<shader_prog_t>& shader_prog) {
    auto buffer = std::make_shared<buffer_t>(std::vector<glm::vec3>{position}, color);
    return make_object(buffer, shader_prog);
}

std::shared_ptr<object_t> builtin_objects_t::triangle(const std::vector<glm::vec3>& vertices, const glm::vec3& color,
                                                      const std::shared_ptr<shader_prog_t>& shader_prog) {
    return triangle(std::make_shared<buffer_t>(vertices, color), shader_prog);
}

std::shared_ptr<object_t> builtin_objects_t::triangle(const std::shared_ptr<buffer_t>& buffer,
                                                      const std::shared_ptr<shader_prog_t>& shader_prog) {
    auto object = make_object(buffer, shader_prog);
    object->set_drawing_style(object_t::DS_triangles);
    return object;
}

std::shared_ptr<object_t> builtin_objects_t::sphere(const glm::vec3& center, float radius, const glm::vec3& color,
                                                    unsigned int detalisation,
                                                    const std::shared_ptr<shader_prog_t>& shader_prog) {
    if (detalisation == 0)
        throw std::invalid_argument("detalisation must be at least 1 (1 gives the plain icosahedron)");
    if (detalisation > max_sphere_detalisation)
        throw std::invalid_argument("detalisation " + std::to_string(detalisation) +
                                    " gives more vertices than 32-bit indices can address: at most " +
                                    std::to_string(max_sphere_detalisation));
    // The last pass goes straight into the GL stores: no list of the whole sphere is built.
    const icosphere_t sphere = subdivided_icosphere(detalisation);
    auto buffer = std::make_shared<buffer_t>(sphere.result_vertices(), buffer_t::layout_t::position_color,
                                             [&](float* records) {
                                                 write_sphere_vertices<true>(sphere, center, radius, color, records, 6);
                                             });
    buffer->add_index_buffer(sphere.result_indices(),
                             [&](unsigned int* indices) { write_sphere_indices(sphere, indices); });
    auto object = make_object(buffer, shader_prog);
    object->set_drawing_style(object_t::DS_triangles);
    return object;
}

std::shared_ptr<object_t> builtin_objects_t::quad(const std::vector<glm::vec3>& vertices, const glm::vec3& color,
                                                  const std::shared_ptr<shader_prog_t>& shader_prog) {
    // Refused before any GL object is made.
    buffer_t::check_indices(quad_indices().data(), quad_indices().size(), static_cast<unsigned int>(vertices.size()));
    return quad(std::make_shared<buffer_t>(vertices, color), shader_prog);
}

std::shared_ptr<object_t> builtin_objects_t::quad(const std::shared_ptr<buffer_t>& buffer,
                                                  const std::shared_ptr<shader_prog_t>& shader_prog) {
    buffer->add_index_buffer(quad_indices());
    auto object = make_object(buffer, shader_prog);
    object->set_drawing_style(object_t::DS_triangles);
    return object;
}

std::shared_ptr<object_t> builtin_objects_t::box(const glm::vec3& center, const glm::vec3& up, const glm::vec3& right,
                                                 const glm::vec3& forward, const glm::vec3& color,
                                                 const std::shared_ptr<shader_prog_t>& shader_prog) {
    auto buffer = std::make_shared<buffer_t>(box_vertices(center, up, right, forward), color);
    buffer->add_index_buffer(box_indices());
    auto object = make_object(buffer, shader_prog);
    object->set_drawing_style(object_t::DS_triangles);
    return object;
}

std::shared_ptr<object_t> builtin_objects_t::point_cloud(const std::vector<glm::vec3>& positions,
                                                         const glm::vec3& color,
                                                         const std::shared_ptr<shader_prog_t>& shader_prog) {
    return point_cloud(std::make_shared<buffer_t>(positions, color), shader_prog);
}

std::shared_ptr<object_t> builtin_objects_t::point_cloud(const std::shared_ptr<buffer_t>& buffer,
                                                         const std::shared_ptr<shader_prog_t>& shader_prog) {
    auto object = make_object(buffer, shader_prog);
    object->set_drawing_style(object_t::DS_points);
    return object;
}

std::shared_ptr<object_t> builtin_objects_t::line(const glm::vec3& v0, const glm::vec3& v1, const glm::vec3& color,
                                                  const std::shared_ptr<shader_prog_t>& shader_prog) {
    auto buffer = std::make_shared<buffer_t>(std::vector<glm::vec3>{v0, v1}, color);
    auto object = make_object(buffer, shader_prog);
    object->set_drawing_style(object_t::DS_lines);
    return object;
}

}  // namespace TS
