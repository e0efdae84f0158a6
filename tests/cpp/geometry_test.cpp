#include <gtest/gtest.h>

#include "engine/builtin_objects.h"

TEST(Sphere, CountsAtDetalisationOne) {
    std::vector<glm::vec3> vertices;
    std::vector<unsigned int> indices;
    TS::builtin_objects_t::sphere_geometry(glm::vec3(0.0f), 1.0f, 1, vertices, indices);
    EXPECT_EQ(vertices.size(), 12u);
    EXPECT_EQ(indices.size(), 60u);
}
