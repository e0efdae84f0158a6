/*
 * Checks the geometry that builtin_objects_t hands out for spheres, boxes and quads as plain
 * vectors, with nothing drawn. The sphere tests go through sphere(), which gathers vertices and
 * indices into one mesh, and they build on each other: first the twelve icosahedron vertices and
 * the face list, then a single split, then the same split applied to the next level. The box and
 * index tests compare whole lists, so the order of the elements is fixed along with their values.
 * Many float comparisons are exact, so the expected values have to round as the engine's do.
 */
#include <cmath>
#include <cstddef>
#include <vector>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "engine/builtin_objects.h"

namespace {

using TS::builtin_objects_t;

struct mesh {
    std::vector<glm::vec3> vertices;
    std::vector<unsigned int> indices;
};

// The defaults give a unit sphere at the origin, so each vertex is itself a unit direction and
// midpoints can be compared with glm::normalize directly, with no radius or center to undo.
mesh sphere(unsigned int detalisation, const glm::vec3& center = glm::vec3(0.0f), float radius = 1.0f) {
    mesh m;
    builtin_objects_t::sphere_geometry(center, radius, detalisation, m.vertices, m.indices);
    return m;
}

// Nothing is bounds-checked here: first + count must not exceed v.size().
std::vector<unsigned int> slice(const std::vector<unsigned int>& v, std::size_t first, std::size_t count) {
    return std::vector<unsigned int>(v.begin() + first, v.begin() + first + count);
}

const float X = 0.5257311f;
const float Z = 0.8506508f;

// The icosahedron's table, unscaled.
const glm::vec3 icosahedron[12] = {
    {-X, 0.0f, Z}, {X, 0.0f, Z},  {-X, 0.0f, -Z}, {X, 0.0f, -Z}, {0.0f, Z, X},  {0.0f, Z, -X},
    {0.0f, -Z, X}, {0.0f, -Z, -X}, {Z, X, 0.0f},  {-Z, X, 0.0f}, {Z, -X, 0.0f}, {-Z, -X, 0.0f},
};

}  // namespace

class SphereCounts : public ::testing::TestWithParam<unsigned int> {};

TEST_P(SphereCounts, FollowTheSubdivision) {
    const unsigned int d = GetParam();
    std::size_t triangles = 20;
    // For d = 3 the loop runs twice, 20 to 80 to 320 triangles, which means 960 indices and 12 +
    // 300 = 312 vertices. For d = 1 it does not run.
    for (unsigned int i = 1; i < d; ++i) triangles *= 4;  // 20 * 4^(d-1)
    const mesh m = sphere(d);
    EXPECT_EQ(m.indices.size(), 3 * triangles);
    EXPECT_EQ(m.vertices.size(), 12 + (triangles - 20));  // 12 + 20 * (4^(d-1) - 1)
}

INSTANTIATE_TEST_SUITE_P(Detalisation, SphereCounts, ::testing::Values(1u, 2u, 3u, 4u, 5u));

TEST(Sphere, IcosahedronConstantsMakeUnitVectorsAfterScaling) {
    // The sum is one float step short of 1. It is pinned exactly because the scale here and in the
    // next test is derived from it.
    EXPECT_EQ(X * X + Z * Z, 0.99999994f);
    const float scale = 1.0f / std::sqrt(0.99999994f);
    // Within two float steps of 1.
    for (const auto& v : icosahedron) EXPECT_NEAR(glm::length(v * scale), 1.0f, 2.5e-7f);
}

TEST(Sphere, FirstTwelveVerticesAreTheScaledIcosahedronAtEveryDetalisation) {
    const glm::vec3 center(1.0f, -2.0f, 3.0f);
    const float radius = 2.5f;
    const float scale = 1.0f / std::sqrt(0.99999994f);
    for (unsigned int d : {1u, 2u, 4u}) {
        const mesh m = sphere(d, center, radius);
        for (int i = 0; i < 12; ++i) {
            const glm::vec3 unit = icosahedron[i] * scale;
            // Scale first, then radius, then center: the comparison below is exact, and another
            // grouping, such as scale * radius first, could round differently.
            const glm::vec3 expected(unit.x * radius + center.x, unit.y * radius + center.y,
                                     unit.z * radius + center.z);
            EXPECT_EQ(m.vertices[i], expected) << "detalisation " << d << ", vertex " << i;
        }
    }
}

TEST(Sphere, DetalisationOneIsTheTwentyFacesInOrder) {
    const std::vector<unsigned int> faces = {
        0, 4, 1,  0, 9, 4,  9, 5, 4,  4, 5, 8,  4, 8, 1,  8, 10, 1, 8, 3, 10, 5, 3, 8,  5, 2, 3,  2, 7, 3,
        7, 10, 3, 7, 6, 10, 7, 11, 6, 11, 0, 6, 0, 1, 6,  6, 1, 10, 9, 0, 11, 9, 11, 2, 9, 2, 5,  7, 2, 11,
    };
    EXPECT_EQ(sphere(1).indices, faces);
}

TEST(Sphere, OneSplitAppendsM1M2M3AndFourTrianglesInOrder) {
    const mesh m = sphere(2);
    const auto& v = m.vertices;
    // Face 0 is (0, 4, 1): m1 = (0, 4), m2 = (4, 1), m3 = (0, 1) become vertices 12, 13, 14.
    EXPECT_EQ(v[12], glm::normalize(v[0] + v[4]));
    EXPECT_EQ(v[13], glm::normalize(v[4] + v[1]));
    EXPECT_EQ(v[14], glm::normalize(v[0] + v[1]));
    // A face (a, b, c) is replaced by its corner triangles (a, m1, m3), (b, m2, m1), (c, m3, m2)
    // and then the middle one (m3, m1, m2).
    EXPECT_EQ(slice(m.indices, 0, 12), (std::vector<unsigned int>{0, 12, 14, 4, 13, 12, 1, 14, 13, 14, 12, 13}));
    // Face 1 is (0, 9, 4): its own three midpoints 15, 16, 17, none shared with face 0,
    // although its m3 (0, 4) is where face 0's m1 is.
    EXPECT_EQ(v[15], glm::normalize(v[0] + v[9]));
    EXPECT_EQ(v[16], glm::normalize(v[9] + v[4]));
    EXPECT_EQ(v[17], glm::normalize(v[0] + v[4]));
    // Same position, stored twice: a midpoint is not looked up among those of other faces, so
    // every triangle adds exactly three vertices.
    EXPECT_EQ(v[17], v[12]);
    EXPECT_EQ(slice(m.indices, 12, 12), (std::vector<unsigned int>{0, 15, 17, 9, 16, 15, 4, 17, 16, 17, 15, 16}));
    // The last face (7, 2, 11) adds the last three vertices.
    EXPECT_EQ(v[69], glm::normalize(v[7] + v[2]));
    EXPECT_EQ(v[71], glm::normalize(v[7] + v[11]));
    // The last face is number 19, so its indices start at 12 * 19 = 228 and its midpoints at 12 +
    // 3 * 19 = 69.
    EXPECT_EQ(slice(m.indices, 228, 12),
              (std::vector<unsigned int>{7, 69, 71, 2, 70, 69, 11, 71, 70, 71, 69, 70}));
}

TEST(Sphere, EachPassSplitsThePreviousLevelAndKeepsItsVertices) {
    const mesh two = sphere(2);
    const mesh three = sphere(3);
    // Stops the test on a wrong size, since the iterator range and the element reads below would
    // otherwise run past the end of a shorter vector. 312 is 72 + 3 * 80.
    ASSERT_EQ(three.vertices.size(), 312u);
    EXPECT_EQ(std::vector<glm::vec3>(three.vertices.begin(), three.vertices.begin() + 72), two.vertices);
    // Level two starts with (0, 12, 14), so level three starts with its split.
    const auto& v = three.vertices;
    EXPECT_EQ(v[72], glm::normalize(v[0] + v[12]));
    EXPECT_EQ(v[73], glm::normalize(v[12] + v[14]));
    EXPECT_EQ(v[74], glm::normalize(v[0] + v[14]));
    EXPECT_EQ(slice(three.indices, 0, 12),
              (std::vector<unsigned int>{0, 72, 74, 12, 73, 72, 14, 74, 73, 74, 72, 73}));
    // Triangle t of level two owns vertices 72 + 3t .. 72 + 3t + 2 of level three.
    for (std::size_t t = 0; t < two.indices.size() / 3; ++t) {
        const auto i1 = static_cast<unsigned int>(72 + 3 * t);
        // The corners keep their level two numbers. Triangle 1 is (4, 13, 12); its midpoints are
        // 75, 76 and 77, and its split fills indices 12 to 23.
        const unsigned int a = two.indices[3 * t], b = two.indices[3 * t + 1], c = two.indices[3 * t + 2];
        ASSERT_EQ(slice(three.indices, 12 * t, 12),
                  (std::vector<unsigned int>{a, i1, i1 + 2, b, i1 + 1, i1, c, i1 + 2, i1 + 1, i1 + 2, i1, i1 + 1}))
            << "triangle " << t;
    }
}

TEST(Sphere, EveryVertexLiesAtRadiusFromCenter) {
    const glm::vec3 center(-4.0f, 0.5f, 10.0f);
    const float radius = 3.0f;
    // The range expression names a member of a temporary mesh, which keeps the whole mesh alive
    // for the loop. The tolerance grows with the radius because float rounding does too.
    for (unsigned int d = 1; d <= 5; ++d)
        for (const auto& v : sphere(d, center, radius).vertices)
            ASSERT_NEAR(glm::length(v - center), radius, radius * 2e-6f) << "detalisation " << d;
}

TEST(Sphere, EveryIndexNamesAVertex) {
    const mesh m = sphere(4);
    for (unsigned int index : m.indices) ASSERT_LT(index, m.vertices.size());
}

TEST(Sphere, DetalisationZeroGivesTheIcosahedron) {
    // Only the raw geometry accepts 0 this way; builtin_objects_t::sphere() refuses it, which
    // refusals_test.cpp checks.
    const mesh zero = sphere(0), one = sphere(1);
    EXPECT_EQ(zero.vertices, one.vertices);
    EXPECT_EQ(zero.indices, one.indices);
}

TEST(Box, AxisAlignedCorners) {
    const auto v = builtin_objects_t::box_vertices(glm::vec3(0.0f), glm::vec3(0.0f, 1.0f, 0.0f),
                                                   glm::vec3(1.0f, 0.0f, 0.0f), glm::vec3(0.0f, 0.0f, 1.0f));
    // The corners go round the side at -forward and then, in the same order, round the side at
    // +forward, so corner i + 4 is corner i moved by twice the forward vector.
    const std::vector<glm::vec3> expected = {
        {-1.0f, -1.0f, -1.0f}, {-1.0f, 1.0f, -1.0f}, {1.0f, 1.0f, -1.0f}, {1.0f, -1.0f, -1.0f},
        {-1.0f, -1.0f, 1.0f},  {-1.0f, 1.0f, 1.0f},  {1.0f, 1.0f, 1.0f},  {1.0f, -1.0f, 1.0f},
    };
    EXPECT_EQ(v, expected);
}

TEST(Box, CornersOfSkewedHalfExtentsInTheirOrder) {
    // The components are small multiples of 1/8, so these sums are exact in any grouping. What is
    // fixed here is which corner comes where when the half extents are not perpendicular.
    const glm::vec3 c(0.5f, -1.0f, 2.0f), u(0.25f, 2.0f, 0.0f), r(1.5f, 0.0f, -0.75f), f(0.0f, 0.125f, 3.0f);
    const auto v = builtin_objects_t::box_vertices(c, u, r, f);
    const std::vector<glm::vec3> expected = {
        ((c - u) - r) - f, ((c + u) - r) - f, ((c + u) + r) - f, ((c - u) + r) - f,
        ((c - u) - r) + f, ((c + u) - r) + f, ((c + u) + r) + f, ((c - u) + r) + f,
    };
    EXPECT_EQ(v, expected);
}

TEST(Box, AddsUpRightForwardToTheCenterOneAtATime) {
    // 1 + 2^-24 rounds back to 1, so ((c + u) + r) is 1 while c + (u + r) is 1 + 2^-23.
    const float tiny = std::ldexp(1.0f, -24);
    const glm::vec3 c(1.0f, 0.0f, 0.0f), u(tiny, 0.0f, 0.0f), r(tiny, 0.0f, 0.0f), f(0.0f);
    const auto v = builtin_objects_t::box_vertices(c, u, r, f);
    // Corner 2 adds both up and right, so it shows the grouping.
    EXPECT_EQ(v[2].x, 1.0f);
    // Confirms that the other grouping really gives a different float; if it did not, the check
    // above could not tell them apart.
    EXPECT_NE(c.x + (u.x + r.x), 1.0f);
}

TEST(ConstantIndices, BoxHasTwelveTrianglesInOrder) {
    // Each group of six is one face (a, b, c, d) cut along its diagonal as a, b, c, a, c, d, the
    // same pattern as the quad's.
    const std::vector<unsigned int> expected = {
        0, 1, 2, 0, 2, 3, 0, 1, 5, 0, 5, 4, 4, 5, 6, 4, 6, 7,
        3, 2, 6, 3, 6, 7, 1, 5, 6, 1, 6, 2, 4, 0, 3, 4, 3, 7,
    };
    EXPECT_EQ(builtin_objects_t::box_indices(), expected);
}

TEST(ConstantIndices, QuadHasTwoTrianglesSharingTheDiagonal) {
    EXPECT_EQ(builtin_objects_t::quad_indices(), (std::vector<unsigned int>{0, 1, 2, 0, 2, 3}));
}

TEST(ConstantIndices, AreBuiltOnceAndShared) {
    // Comparing addresses requires both calls to return a reference to the same vector; equal
    // contents would not be enough.
    EXPECT_EQ(&builtin_objects_t::box_indices(), &builtin_objects_t::box_indices());
    EXPECT_EQ(&builtin_objects_t::quad_indices(), &builtin_objects_t::quad_indices());
}
