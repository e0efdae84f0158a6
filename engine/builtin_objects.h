#pragma once

#include <memory>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/fwd.h"

namespace TS {

// Static factories of ready-to-draw objects. Geometry is computed on the CPU by
// the *_geometry functions (testable without GL) and uploaded by the factories.
class builtin_objects_t {
public:
    builtin_objects_t() = delete;

    static std::shared_ptr<object_t> point(const glm::vec3& position, const glm::vec3& color,
                                           const std::shared_ptr<shader_prog_t>& shader_prog);
    static std::shared_ptr<object_t> triangle(const std::vector<glm::vec3>& vertices, const glm::vec3& color,
                                              const std::shared_ptr<shader_prog_t>& shader_prog);
    // Refuses (std::invalid_argument) a detalisation of 0 or above max_sphere_detalisation.
    static std::shared_ptr<object_t> sphere(const glm::vec3& center, float radius, const glm::vec3& color,
                                            unsigned int detalisation,
                                            const std::shared_ptr<shader_prog_t>& shader_prog);
    // Both quads refuse (std::invalid_argument) fewer than four corners, which
    // would leave the constant indices pointing past the vertices.
    static std::shared_ptr<object_t> quad(const std::vector<glm::vec3>& vertices, const glm::vec3& color,
                                          const std::shared_ptr<shader_prog_t>& shader_prog);
    static std::shared_ptr<object_t> box(const glm::vec3& center, const glm::vec3& up, const glm::vec3& right,
                                         const glm::vec3& forward, const glm::vec3& color,
                                         const std::shared_ptr<shader_prog_t>& shader_prog);
    static std::shared_ptr<object_t> point_cloud(const std::vector<glm::vec3>& positions, const glm::vec3& color,
                                                 const std::shared_ptr<shader_prog_t>& shader_prog);
    static std::shared_ptr<object_t> line(const glm::vec3& v0, const glm::vec3& v1, const glm::vec3& color,
                                          const std::shared_ptr<shader_prog_t>& shader_prog);

    // The same three factories over a buffer the caller has already built from
    // positions and one colour, so positions can be uploaded straight from an
    // array of the caller's own.
    static std::shared_ptr<object_t> triangle(const std::shared_ptr<buffer_t>& buffer,
                                              const std::shared_ptr<shader_prog_t>& shader_prog);
    static std::shared_ptr<object_t> quad(const std::shared_ptr<buffer_t>& buffer,
                                          const std::shared_ptr<shader_prog_t>& shader_prog);
    static std::shared_ptr<object_t> point_cloud(const std::shared_ptr<buffer_t>& buffer,
                                                 const std::shared_ptr<shader_prog_t>& shader_prog);

    // The constant index lists, built once on first use.
    static const std::vector<unsigned int>& quad_indices();
    static const std::vector<unsigned int>& box_indices();

    // The finest sphere whose vertices 32-bit indices can still address:
    // detalisation 15 would have 12 + 20·(4^14 − 1) > 2^32 of them.
    static constexpr unsigned int max_sphere_detalisation = 14;

    static std::vector<glm::vec3> box_vertices(const glm::vec3& center, const glm::vec3& up, const glm::vec3& right,
                                               const glm::vec3& forward);
    // Icosphere without shared midpoints, from 1 up to max_sphere_detalisation
    // (here 0 gives the same as 1; `sphere` refuses it). `sphere` computes the same vertices and indices but
    // writes the finest level straight into the GL stores.
    static void sphere_geometry(const glm::vec3& center, float radius, unsigned int detalisation,
                                std::vector<glm::vec3>& vertices, std::vector<unsigned int>& indices);
};

}  // namespace TS
