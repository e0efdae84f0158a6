// The engine refuses, by itself, the calls that would make the driver read
// outside a buffer or draw nothing sensible: a C++ caller gets the same refusals,
// with the same texts, as a Python caller of tspy. None of these reaches GL.

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <gtest/gtest.h>

#include "engine/buffer.h"
#include "engine/builtin_objects.h"
#include "engine/camera.h"
#include "engine/object.h"
#include "engine/scene.h"
#include "engine/texture.h"

namespace {

using TS::buffer_t;
using TS::builtin_objects_t;
using TS::object_t;
using TS::scene_t;

// Runs the call and turns its outcome into a string, so one EXPECT_EQ checks both that it was
// refused and with which text. Only std::invalid_argument counts as a refusal; an exception of
// another kind passes through and fails the test.
template <typename Call>
std::string refusal(Call call) {
    try {
        call();
    } catch (const std::invalid_argument& error) {
        return error.what();
    }
    // A text of its own rather than an empty string, so a refusal without a message could not be
    // mistaken for acceptance.
    return "(no refusal)";
}

TEST(Refusals, IndexAtOrPastTheVertexCount) {
    const std::vector<unsigned int> indices{0, 2, 3, 1};
    // Positions count from 0 and the first offender is the one reported: with 3 vertices, 0 and 2
    // pass and the 3 at position 2 does not. With 0 vertices even index 0 is refused.
    EXPECT_EQ(refusal([&] { buffer_t::check_indices(indices.data(), indices.size(), 3); }),
              "index 3 at position 2 is out of range for a buffer of 3 vertices");
    EXPECT_EQ(refusal([&] { buffer_t::check_indices(indices.data(), indices.size(), 0); }),
              "index 0 at position 0 is out of range for a buffer of 0 vertices");
    EXPECT_EQ(refusal([&] { buffer_t::check_indices(indices.data(), indices.size(), 4); }), "(no refusal)");
    // An empty list is accepted even for an empty buffer, and its pointer may be null.
    EXPECT_EQ(refusal([&] { buffer_t::check_indices(nullptr, 0, 0); }), "(no refusal)");
}

struct sphere_case {
    unsigned int detalisation;
    const char* text;
};

class SphereDetalisation : public testing::TestWithParam<sphere_case> {};

TEST_P(SphereDetalisation, IsRefusedOutsideOneToTheMaximum) {
    const sphere_case c = GetParam();
    // The program is null because the refusal has to come before one is needed.
    EXPECT_EQ(refusal([&] { builtin_objects_t::sphere(glm::vec3(0.0f), 1.0f, glm::vec3(1.0f), c.detalisation, nullptr); }),
              c.text);
}

// The limit follows from the vertex count 20 * 4^(d-1) - 8. At 14 that is 1342177272, which 32
// bits can hold; at 15 it is 5368709112, which they cannot. The largest unsigned value is included
// because the power itself would overflow there, so the refusal must not depend on a wrapped
// count.
INSTANTIATE_TEST_SUITE_P(
    Limits, SphereDetalisation,
    testing::Values(sphere_case{0, "detalisation must be at least 1 (1 gives the plain icosahedron)"},
                    sphere_case{15, "detalisation 15 gives more vertices than 32-bit indices can address: at most 14"},
                    sphere_case{4294967295u, "detalisation 4294967295 gives more vertices than 32-bit indices can "
                                             "address: at most 14"}));

TEST(Refusals, FewerVectorsThanVertices) {
    const std::vector<glm::vec3> vertices(4, glm::vec3(0.0f));
    const std::vector<glm::vec3> vectors(2, glm::vec3(1.0f));
    EXPECT_EQ(refusal([&] { buffer_t(vertices, vectors, glm::vec3(1.0f)); }),
              "Buffer() needs a vector for every vertex: got 2 vectors for 4 vertices");
    // The vertex count is the first argument and the vector count the second, the reverse of their
    // order in the text.
    EXPECT_EQ(refusal([&] { buffer_t::check_vector_count(1, 0); }),
              "Buffer() needs a vector for every vertex: got 0 vectors for 1 vertices");
    // Surplus vectors are accepted; only a shortage is refused.
    EXPECT_EQ(refusal([&] { buffer_t::check_vector_count(3, 5); }), "(no refusal)");
}

TEST(Refusals, ModelMatricesNotOnePerObject) {
    const auto scene = std::make_shared<scene_t>();
    const std::vector<glm::mat4> matrices(2, glm::mat4(1.0f));
    // The second argument is the number of matrices passed, whatever the vector holds. A count of
    // 1 is tried as well as 2 because the text changes from "matrix" to "matrices".
    EXPECT_EQ(refusal([&] { scene->set_model_matrices(matrices.data(), 1); }),
              "set_model_matrices(): the scene holds 0 objects, got 1 matrix");
    EXPECT_EQ(refusal([&] { scene->set_model_matrices(matrices.data(), 2); }),
              "set_model_matrices(): the scene holds 0 objects, got 2 matrices");
    // Zero matrices match a scene of zero objects, so a null pointer is accepted with them.
    EXPECT_EQ(refusal([&] { scene->set_model_matrices(nullptr, 0); }), "(no refusal)");
}

TEST(Refusals, QuadWithFewerThanFourCorners) {
    const glm::vec3 colour(1.0f);
    // The refusal is the index check's own: the quad's indices are 0, 1, 2, 0, 2, 3, so with three
    // corners the first one out of range is the 3 at position 5. With no corners it is already the
    // 0 at position 0.
    EXPECT_EQ(refusal([&] { builtin_objects_t::quad(std::vector<glm::vec3>(3, glm::vec3(0.0f)), colour, nullptr); }),
              "index 3 at position 5 is out of range for a buffer of 3 vertices");
    EXPECT_EQ(refusal([&] { builtin_objects_t::quad(std::vector<glm::vec3>(), colour, nullptr); }),
              "index 0 at position 0 is out of range for a buffer of 0 vertices");
}

TEST(Refusals, DrawingStyleWithoutAPrimitive) {
    for (auto style : {object_t::DS_points, object_t::DS_lines, object_t::DS_triangles})
        EXPECT_TRUE(object_t::is_drawable(style)) << style;
    // A value that none of the three named styles has, reachable only through a cast.
    const auto undrawable = static_cast<object_t::drawing_style_t>(3);
    EXPECT_FALSE(object_t::is_drawable(undrawable));

    object_t object(nullptr, nullptr);
    // A valid style is set first, so that the last check can tell a kept value from an overwritten
    // one.
    object.set_drawing_style(object_t::DS_lines);
    EXPECT_EQ(refusal([&] { object.set_drawing_style(undrawable); }),
              "drawing style 3 has no GL primitive: use DS_points, DS_lines or DS_triangles");
    EXPECT_EQ(object.get_drawing_style(), object_t::DS_lines);  // the refused value is not stored
}

// Long runs, where a check that looks at every sixteenth index or only at the
// tail would miss one.
TEST(Refusals, IndexOutOfRangeAnywhereInALongList) {
    // The positions cover the first element, both sides of the boundary after sixteen, and the
    // end. 1001 is 62 * 16 + 9, so 999 and 1000 both lie in the remainder after the last full
    // sixteen.
    for (const std::size_t at : {std::size_t{0}, std::size_t{15}, std::size_t{16}, std::size_t{999}, std::size_t{1000}}) {
        std::vector<unsigned int> indices(1001, 7);
        // With 50 vertices, 50 is the smallest index out of range; with 51 it is the largest one
        // allowed. The filler 7 is valid in both cases.
        indices[at] = 50;
        EXPECT_EQ(refusal([&] { buffer_t::check_indices(indices.data(), indices.size(), 50); }),
                  "index 50 at position " + std::to_string(at) + " is out of range for a buffer of 50 vertices");
        EXPECT_EQ(refusal([&] { buffer_t::check_indices(indices.data(), indices.size(), 51); }), "(no refusal)");
    }
}

TEST(Refusals, LensValuesLeaveTheCameraUnchanged) {
    TS::camera_t camera;
    const glm::mat4 before = camera.projection_matrix();
    // The limits themselves are refused: an angle of exactly 180 here, and a far plane equal to
    // the near one below.
    EXPECT_EQ(refusal([&] { camera.set_perspective(180.0f, 0.1f, 10.0f); }),
              "set_perspective(): fov_y_degrees must lie between 0 and 180, got 180");
    EXPECT_EQ(refusal([&] { camera.set_orthographic(2.0f, 3.0f, 3.0f); }),
              "set_orthographic(): far must be greater than near, got near 3 and far 3");
    camera.width(1);
    // The matrix is read again only after the width has been set, so the equality also requires
    // that a width of 1 gives the same projection as the camera's initial size.
    EXPECT_EQ(camera.projection_matrix(), before);
}

TEST(Refusals, TextureSizesChannelsAndSrgb) {
    using TS::texture_t;
    const texture_t::options_t plain;
    texture_t::options_t srgb;
    srgb.srgb = true;
    // The text prints the second argument before the first, so (0, 4) reads as "4 by 0".
    EXPECT_EQ(refusal([&] { texture_t::check(0, 4, 3, texture_t::item_t::u8, plain); }),
              "Texture(): the image must be 1 to 2048 texels high and wide, got 4 by 0");
    EXPECT_EQ(refusal([&] { texture_t::check(4, 4, 5, texture_t::item_t::u8, plain); }),
              "Texture(): an image has 1 to 4 channels, got 5");
    // Four channels would be fine for srgb; it is the float32 item type that is refused. The next
    // call changes to uint8 with three channels and passes.
    EXPECT_EQ(refusal([&] { texture_t::check(4, 4, 4, texture_t::item_t::f32, srgb); }),
              "Texture(): srgb needs uint8 colour (3 or 4 channels), got 4 float32 channel(s)");
    EXPECT_EQ(refusal([&] { texture_t::check(4, 4, 3, texture_t::item_t::u8, srgb); }), "(no refusal)");
}

}  // namespace
