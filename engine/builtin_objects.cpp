#include "engine/builtin_objects.h"

#include <cmath>

#include <glm/geometric.hpp>

#include "engine/buffer.h"
#include "engine/object.h"
#include "engine/shader_prog.h"

namespace TS {

std::shared_ptr<object_t> builtin_objects_t::make_object(const std::shared_ptr<buffer_t>& buffer,
                                                         const std::shared_ptr<shader_prog_t>& shader_prog) {
    if (shader_prog) return std::make_shared<object_t>(buffer, shader_prog);
    return std::make_shared<object_t>(buffer);
}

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

void builtin_objects_t::sphere_geometry(const glm::vec3& center, float radius, unsigned int detalisation,
                                        std::vector<glm::vec3>& vertices, std::vector<unsigned int>& indices) {
    const float X = 0.5257311f;
    const float Z = 0.8506508f;
    const float scale = 1.0f / std::sqrt(0.99999994f);
    const glm::vec3 icosahedron[12] = {
        {-X, 0.0f, Z}, {X, 0.0f, Z},  {-X, 0.0f, -Z}, {X, 0.0f, -Z}, {0.0f, Z, X},  {0.0f, Z, -X},
        {0.0f, -Z, X}, {0.0f, -Z, -X}, {Z, X, 0.0f},  {-Z, X, 0.0f}, {Z, -X, 0.0f}, {-Z, -X, 0.0f},
    };
    static const unsigned int faces[60] = {
        0, 4, 1,  0, 9, 4,  9, 5, 4,  4, 5, 8,  4, 8, 1,  8, 10, 1, 8, 3, 10, 5, 3, 8,  5, 2, 3,  2, 7, 3,
        7, 10, 3, 7, 6, 10, 7, 11, 6, 11, 0, 6, 0, 1, 6,  6, 1, 10, 9, 0, 11, 9, 11, 2, 9, 2, 5,  7, 2, 11,
    };

    // Final sizes are known in advance: 20·4^(d−1) triangles, three new vertices per split triangle.
    std::size_t triangles = 20;
    for (unsigned int pass = 1; pass < detalisation; ++pass) triangles *= 4;
    vertices.clear();
    vertices.reserve(12 + (triangles - 20));
    for (const auto& v : icosahedron) vertices.push_back(v * scale);
    indices.assign(faces, faces + 60);
    indices.reserve(triangles * 3);

    std::vector<unsigned int> next;
    next.reserve(triangles * 3);
    for (unsigned int pass = 1; pass < detalisation; ++pass) {
        next.clear();
        for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
            const unsigned int a = indices[t], b = indices[t + 1], c = indices[t + 2];
            const glm::vec3 s1 = vertices[a] + vertices[b];
            const glm::vec3 s2 = vertices[b] + vertices[c];
            const glm::vec3 s3 = vertices[a] + vertices[c];
            const auto i1 = static_cast<unsigned int>(vertices.size());
            vertices.push_back(s1 * (1.0f / glm::length(s1)));
            vertices.push_back(s2 * (1.0f / glm::length(s2)));
            vertices.push_back(s3 * (1.0f / glm::length(s3)));
            const unsigned int i2 = i1 + 1, i3 = i1 + 2;
            const unsigned int split[12] = {a, i1, i3, b, i2, i1, c, i3, i2, i3, i1, i2};
            next.insert(next.end(), split, split + 12);
        }
        indices.swap(next);
    }
    for (auto& v : vertices) v = glm::vec3(v.x * radius + center.x, v.y * radius + center.y, v.z * radius + center.z);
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
    std::vector<glm::vec3> vertices;
    std::vector<unsigned int> indices;
    sphere_geometry(center, radius, detalisation, vertices, indices);
    auto buffer = std::make_shared<buffer_t>(vertices, color);
    buffer->add_index_buffer(indices);
    auto object = make_object(buffer, shader_prog);
    object->set_drawing_style(object_t::DS_triangles);
    return object;
}

std::shared_ptr<object_t> builtin_objects_t::quad(const std::vector<glm::vec3>& vertices, const glm::vec3& color,
                                                  const std::shared_ptr<shader_prog_t>& shader_prog) {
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
