/*
 * Pins down the camera's vectors, matrices and caching. Expected matrices are worked out by hand,
 * taken from GLM's own functions, or both, so that a wrong formula and a wrong convention each
 * show up. Values that come out without rounding are compared exactly, the others within a small
 * tolerance. The flag tests fill the three caches, apply one operation and read which caches are
 * still valid. Each test builds its own cameras, so the tests share no changing state and can run
 * in any order.
 */
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>
#include <glm/geometric.hpp>
#include <glm/gtc/constants.hpp>
#include <gtest/gtest.h>

#include "engine/camera.h"

namespace {

using glm::mat4;
using glm::vec3;

// The tolerance is absolute and suits values near 1, where neighbouring floats lie about 1e-7
// apart.
void expect_vec_near(const vec3& actual, const vec3& expected, float tolerance = 1e-6f) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << "component " << i;
}

// GLM indexes the column first, so a failure at m[3][2] means column 3, row 2, which is the z
// translation of a view matrix.
void expect_mat_near(const mat4& actual, const mat4& expected, float tolerance = 1e-6f) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) EXPECT_NEAR(actual[c][r], expected[c][r], tolerance) << "m[" << c << "][" << r << "]";
}

// Column-major from columns, as the matrices are written out in the docs.
mat4 columns(const glm::vec4& c0, const glm::vec4& c1, const glm::vec4& c2, const glm::vec4& c3) {
    return mat4(c0, c1, c2, c3);
}

// Expected validity of the camera's three caches. The brace lists below depend on this member
// order: {true, false, false} means that only the projection is still valid.
struct flags_t {
    bool projection;
    bool view;
    bool mvp;
};

void expect_flags(const TS::camera_t& camera, flags_t expected) {
    EXPECT_EQ(camera.projection_valid(), expected.projection);
    EXPECT_EQ(camera.view_valid(), expected.view);
    EXPECT_EQ(camera.model_view_projection_valid(), expected.mvp);
}

}  // namespace

TEST(Camera, DefaultVectors) {
    TS::camera_t camera;
    EXPECT_EQ(camera.pos(), vec3(0.0f, 0.0f, -1.0f));
    EXPECT_EQ(camera.dir(), vec3(0.0f, 0.0f, 1.0f));
    // This is the direction's value, not position plus direction, which would be (0, 0, 0).
    EXPECT_EQ(camera.look_at(), vec3(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(camera.up(), vec3(0.0f, 1.0f, 0.0f));
    // cross(dir, up) = cross((0,0,1), (0,1,0)) = (-1, 0, 0).
    EXPECT_EQ(camera.right(), vec3(-1.0f, 0.0f, 0.0f));
    EXPECT_EQ(camera.width(), 1u);
    EXPECT_EQ(camera.height(), 1u);
}

TEST(Camera, LookAtPointStartsAtTheDirectionValueWhateverThePosition) {
    TS::camera_t camera(vec3(5.0f, -2.0f, 7.0f), vec3(0.0f, 0.0f, 3.0f), vec3(0.0f, 2.0f, 0.0f));
    // Position plus direction would give (5, -2, 10).
    EXPECT_EQ(camera.look_at(), vec3(0.0f, 0.0f, 3.0f));
    EXPECT_EQ(camera.dir(), vec3(0.0f, 0.0f, 3.0f));
    // Nothing is normalised: cross((0,0,3), (0,2,0)).
    EXPECT_EQ(camera.right(), vec3(-6.0f, 0.0f, 0.0f));

    // With the position alone given, direction and up take their default values, and the look-at
    // point follows the direction again.
    TS::camera_t from_position(vec3(4.0f, 5.0f, 6.0f));
    EXPECT_EQ(from_position.dir(), vec3(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(from_position.look_at(), vec3(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(from_position.up(), vec3(0.0f, 1.0f, 0.0f));
}

TEST(Camera, ProjectionAt800x600) {
    TS::camera_t camera;
    camera.width(800);
    camera.height(600);
    const mat4 m = camera.projection_matrix();
    // Half of the 20 radians is 10, and tan(10) is about 0.648361. Its inverse, 1.542351, is
    // m[1][1]; divided by the aspect 4/3 it gives 1.156763.
    EXPECT_NEAR(m[0][0], 1.156763f, 1e-6f);
    EXPECT_NEAR(m[1][1], 1.542351f, 1e-6f);
    // With near 0.1 and far 100 this is -(100 + 0.1) / (100 - 0.1), and m[3][2] is -2 * 100 * 0.1
    // / 99.9.
    EXPECT_NEAR(m[2][2], -1.002002f, 1e-6f);
    EXPECT_NEAR(m[3][2], -0.2002002f, 1e-7f);
    // Column 2, row 3 copies -z into w, which makes the later division by w a perspective one.
    EXPECT_EQ(m[2][3], -1.0f);
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            // Five entries may differ from zero: the first three of the diagonal and the pair that
            // links z and w. The rest must be exactly 0.
            const bool set = (c == r && c < 3) || (c == 2 && r == 3) || (c == 3 && r == 2);
            if (!set) {
                EXPECT_EQ(m[c][r], 0.0f) << "m[" << c << "][" << r << "]";
            }
        }
    // The field of view enters the tangent as 20 radians, as GLM's perspective takes it.
    expect_mat_near(m, glm::perspectiveRH_NO(20.0f, 800.0f / 600.0f, 0.1f, 100.0f));
}

TEST(Camera, HeightZeroDegeneratesAndTheNextSizeRestores) {
    TS::camera_t camera;
    camera.width(800);
    // The aspect becomes 800 / 0, which is infinity in float arithmetic; only m[0][0] depends on
    // it, so m[1][1] keeps its value.
    camera.height(0);
    mat4 m = camera.projection_matrix();
    EXPECT_EQ(m[0][0], 0.0f);  // 1 / (infinite aspect × t)
    EXPECT_NEAR(m[1][1], 1.542351f, 1e-6f);

    // Now the aspect is 0 / 0, a NaN, and it reaches m[0][0].
    camera.width(0);
    EXPECT_TRUE(std::isnan(camera.projection_matrix()[0][0]));

    // A later valid size must give the usual matrix again, with nothing of the NaN left in the
    // cache.
    camera.width(800);
    camera.height(600);
    m = camera.projection_matrix();
    EXPECT_NEAR(m[0][0], 1.156763f, 1e-6f);
    EXPECT_NEAR(m[1][1], 1.542351f, 1e-6f);
}

TEST(Camera, DefaultViewLooksAlongPlusZ) {
    TS::camera_t camera;
    // f = (0,0,1), s = (-1,0,0), u = (0,1,0), eye = (0,0,-1).
    const mat4 expected = columns({-1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, 0}, {0, 0, -1, 1});
    // Only whole numbers are involved, so exact comparison works, and a -0 still equals 0.
    EXPECT_EQ(camera.model_view_matrix(), expected);
    // The look-at point lies two units in front of the eye.
    expect_vec_near(vec3(camera.model_view_matrix() * glm::vec4(0, 0, 1, 1)), vec3(0, 0, -2));
}

TEST(Camera, ViewFollowsTheLookAtFormulaAndIgnoresTheStoredRight) {
    TS::camera_t camera(vec3(1, 2, 3));
    camera.look_at(vec3(4, 2, 7));  // f = (0.6, 0, 0.8)
    // cross(f, up) is (-2.4, 0, 1.8), of length 3; dividing by it gives the s used below.
    camera.up(vec3(0, 3, 0));       // not unit: s is normalised afresh
    // This vector fits no axis of the view, so a matrix built from the stored right would not
    // match.
    camera.right(vec3(5, 5, 5));
    // s = (-0.8, 0, 0.6), u = (0, 1, 0); dot(s, eye) = 1, dot(u, eye) = 2, dot(f, eye) = 3.
    const mat4 expected = columns({-0.8f, 0, -0.6f, 0}, {0, 1, 0, 0}, {0.6f, 0, -0.8f, 0}, {-1, -2, 3, 1});
    expect_mat_near(camera.model_view_matrix(), expected);
    // GLM's own function guards against a slip in the matrix worked out by hand.
    expect_mat_near(camera.model_view_matrix(), glm::lookAtRH(vec3(1, 2, 3), vec3(4, 2, 7), vec3(0, 3, 0)));
}

TEST(Camera, ModelViewProjectionIsProjectionTimesView) {
    TS::camera_t camera(vec3(1, 2, 3), vec3(-2, 0.5f, 1));
    camera.width(640);
    camera.height(480);
    const mat4 projection = camera.projection_matrix();
    const mat4 view = camera.model_view_matrix();
    // The view has to be the right-hand factor, as it acts on a point first; the swapped product
    // would differ.
    EXPECT_EQ(camera.model_view_projection_matrix(), projection * view);
    // Served from the cache the second time.
    EXPECT_EQ(camera.model_view_projection_matrix(), projection * view);
}

TEST(Camera, ProjectionThenProductRecomputesTheProductOnce) {
    TS::camera_t camera;
    camera.width(800);
    camera.height(600);
    const mat4 projection = camera.projection_matrix();
    // A valid projection says nothing about the product: asking for it alone must leave the
    // product marked stale, or the next call would return an outdated matrix.
    expect_flags(camera, {true, false, false});
    const mat4 mvp = camera.model_view_projection_matrix();
    // The call had to compute the missing view as well, so all three are valid now.
    expect_flags(camera, {true, true, true});
    EXPECT_EQ(mvp, projection * camera.model_view_matrix());
}

TEST(Camera, MoveInvalidatesAComputedProduct) {
    TS::camera_t camera;
    camera.width(800);
    camera.height(600);
    // Fills the caches before the move. Without this the product would be computed afresh
    // afterwards anyway, and a forgotten invalidation would go unnoticed.
    const mat4 before = camera.model_view_projection_matrix();
    camera.move(vec3(1, 2, 3));
    // (0,0,-1) + (1,2,3). The look-at point shifts by the same amount, from (0,0,1) to (1,2,4), so
    // the three direction vectors stay as they were.
    EXPECT_EQ(camera.pos(), vec3(1, 2, 2));
    EXPECT_EQ(camera.look_at(), vec3(1, 2, 4));
    EXPECT_EQ(camera.dir(), vec3(0, 0, 1));
    EXPECT_EQ(camera.up(), vec3(0, 1, 0));
    EXPECT_EQ(camera.right(), vec3(-1, 0, 0));
    const mat4 after = camera.model_view_projection_matrix();
    EXPECT_NE(after, before);
    EXPECT_EQ(after, camera.projection_matrix() * camera.model_view_matrix());
    // The eye, now at (1,2,2), maps to the origin of view space.
    expect_vec_near(vec3(camera.model_view_matrix() * glm::vec4(1, 2, 2, 1)), vec3(0, 0, 0));
}

TEST(Camera, QuarterTurnAboutUp) {
    TS::camera_t camera;
    camera.rotate(glm::half_pi<float>(), vec3(0, 1, 0));
    expect_vec_near(camera.dir(), vec3(1, 0, 0));
    // The look-at point turns about the position: its offset (0,0,2) becomes (2,0,0), and adding
    // (0,0,-1) gives (2,0,-1).
    expect_vec_near(camera.look_at(), vec3(2, 0, -1));
    // Right turns along with the direction: a quarter turn about y takes (x, y, z) to (z, y, -x),
    // so (-1,0,0) becomes (0,0,1).
    expect_vec_near(camera.right(), vec3(0, 0, 1));
    expect_vec_near(camera.up(), vec3(0, 1, 0));
    EXPECT_EQ(camera.pos(), vec3(0, 0, -1));
}

// An axis whose length is within 0.001 of 1 is used as it is; any other is normalised.
struct axis_case {
    float length;
    // Shows whether the axis was normalised. A length of 1.0005 used as it is gives about (1.0005,
    // 0, -0.001), far enough from (1, 0, 0) for the 1e-6 tolerance to tell them apart.
    vec3 direction_after_quarter_turn;
};

class CameraAxis : public testing::TestWithParam<axis_case> {};

TEST_P(CameraAxis, NormalisedOnlyOutsideTheTolerance) {
    TS::camera_t camera;
    // The axis points along y, so only its length varies between the cases.
    camera.rotate(glm::half_pi<float>(), vec3(0, GetParam().length, 0));
    expect_vec_near(camera.dir(), GetParam().direction_after_quarter_turn);
}

// Unnormalised, u = (0, k·sin(π/4), 0) turns (0,0,1) into (k, 0, 1 − k²).
INSTANTIATE_TEST_SUITE_P(Lengths, CameraAxis,
                         testing::Values(axis_case{2.0f, vec3(1, 0, 0)}, axis_case{1.002f, vec3(1, 0, 0)},
                                         axis_case{0.5f, vec3(1, 0, 0)},
                                         axis_case{1.0005f, vec3(1.0005f, 0, 1.0f - 1.0005f * 1.0005f)},
                                         axis_case{0.9995f, vec3(0.9995f, 0, 1.0f - 0.9995f * 0.9995f)}));

// Normalising (0, 2, 0) gives (0, 1, 0) without rounding, so the two cameras can be compared
// exactly.
TEST(Camera, AxisOfLengthTwoActsExactlyAsTheUnitAxis) {
    TS::camera_t doubled;
    TS::camera_t unit;
    doubled.rotate(0.3f, vec3(0, 2, 0));
    unit.rotate(0.3f, vec3(0, 1, 0));
    EXPECT_EQ(doubled.dir(), unit.dir());
    EXPECT_EQ(doubled.look_at(), unit.look_at());
    EXPECT_EQ(doubled.right(), unit.right());
    EXPECT_EQ(doubled.up(), unit.up());
}

TEST(Camera, DirectionAndLookAtAreIndependent) {
    TS::camera_t camera;
    const mat4 mvp = camera.model_view_projection_matrix();
    camera.dir(vec3(3, 3, 3));
    EXPECT_EQ(camera.look_at(), vec3(0, 0, 1));
    EXPECT_EQ(camera.right(), vec3(-1, 0, 0));
    // The view is built from the position, the look-at point and up, so a new direction leaves the
    // product unchanged.
    EXPECT_EQ(camera.model_view_projection_matrix(), mvp);

    // The other way round: moving the look-at point updates neither the direction nor right.
    camera.look_at(vec3(0, 5, 0));
    EXPECT_EQ(camera.dir(), vec3(3, 3, 3));
    EXPECT_EQ(camera.right(), vec3(-1, 0, 0));
}

TEST(Camera, NormalMatrixIsTheTransposedInverseOfTheView) {
    TS::camera_t camera;
    // View: diag(-1, 1, -1) with translation (0, 0, -1); its inverse has column 3 = (0, 0, -1, 1).
    const mat4 expected = columns({-1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, -1}, {0, 0, 0, 1});
    EXPECT_EQ(camera.normal_matrix(), expected);

    // A slanted view away from the origin, so that an inverse without the transpose, or a matrix
    // kept from before the setters, would not pass.
    camera.pos(vec3(1, 2, 3));
    camera.look_at(vec3(-2, 0.5f, 1));
    camera.up(vec3(0.2f, 1, 0));
    const mat4 normal = camera.normal_matrix();
    // If the normal matrix is the transposed inverse of the view, its transpose is the inverse,
    // and multiplying by the view must give the identity.
    expect_mat_near(glm::transpose(normal) * camera.model_view_matrix(), mat4(1.0f));
    EXPECT_EQ(camera.normal_matrix(), normal);
}

// Which operation clears or sets which cache flag, starting from a camera whose
// three caches are all valid.
struct flag_case {
    // Becomes part of the test's name, so it has to be unique and made of letters, digits and
    // underscores.
    std::string name;
    // Receives a camera whose three caches are filled; what it returns from the getters is
    // dropped, since only the flags are checked.
    std::function<void(TS::camera_t&)> operation;
    flags_t after;
};

class CameraFlags : public testing::TestWithParam<flag_case> {};

TEST_P(CameraFlags, FromAllValid) {
    TS::camera_t camera;
    // One call fills all three caches, because the product needs the other two.
    camera.model_view_projection_matrix();
    // Checks the starting point, so that a flag found cleared later can be blamed on the
    // operation.
    expect_flags(camera, {true, true, true});
    GetParam().operation(camera);
    expect_flags(camera, GetParam().after);
}

// Differs from each of the camera's default vectors, so setting it is a real change.
const vec3 some_vector(0.5f, 0.25f, 2.0f);

// The sizes clear the projection; position, look-at point and up clear the view; either way the
// product goes too. Direction and right enter no matrix and clear nothing. A getter refills only
// what it needs: after a new position, the normal matrix makes the view valid again but leaves the
// product stale.
INSTANTIATE_TEST_SUITE_P(
    Operations, CameraFlags,
    testing::Values(
        flag_case{"width", [](TS::camera_t& c) { c.width(800); }, {false, true, false}},
        flag_case{"height", [](TS::camera_t& c) { c.height(600); }, {false, true, false}},
        flag_case{"pos", [](TS::camera_t& c) { c.pos(some_vector); }, {true, false, false}},
        flag_case{"look_at", [](TS::camera_t& c) { c.look_at(some_vector); }, {true, false, false}},
        flag_case{"up", [](TS::camera_t& c) { c.up(some_vector); }, {true, false, false}},
        flag_case{"move", [](TS::camera_t& c) { c.move(some_vector); }, {true, false, false}},
        flag_case{"rotate", [](TS::camera_t& c) { c.rotate(0.5f, vec3(0, 1, 0)); }, {true, false, false}},
        flag_case{"dir", [](TS::camera_t& c) { c.dir(some_vector); }, {true, true, true}},
        flag_case{"right", [](TS::camera_t& c) { c.right(some_vector); }, {true, true, true}},
        flag_case{"getters", [](TS::camera_t& c) {
                      // Reading must never clear a flag, whichever getter is called.
                      c.pos(); c.dir(); c.up(); c.right(); c.look_at(); c.width(); c.height();
                      c.projection_matrix(); c.model_view_matrix(); c.model_view_projection_matrix();
                  }, {true, true, true}},
        flag_case{"normal_matrix_with_valid_view", [](TS::camera_t& c) { c.normal_matrix(); }, {true, true, true}},
        flag_case{"projection_matrix_after_width",
                  [](TS::camera_t& c) { c.width(800); c.projection_matrix(); }, {true, true, false}},
        flag_case{"model_view_matrix_after_pos",
                  [](TS::camera_t& c) { c.pos(some_vector); c.model_view_matrix(); }, {true, true, false}},
        flag_case{"normal_matrix_after_pos",
                  [](TS::camera_t& c) { c.pos(some_vector); c.normal_matrix(); }, {true, true, false}},
        flag_case{"model_view_projection_matrix_after_width_and_pos",
                  [](TS::camera_t& c) { c.width(800); c.pos(some_vector); c.model_view_projection_matrix(); },
                  {true, true, true}}),
    [](const testing::TestParamInfo<flag_case>& info) { return info.param.name; });

TEST(CameraFlags, ConstructorLeavesEveryCacheInvalid) {
    // Construction computes no matrix, so the first getter call cannot return an unfilled cache as
    // if it were valid.
    expect_flags(TS::camera_t(), {false, false, false});
    expect_flags(TS::camera_t(vec3(1, 2, 3), vec3(0, 1, 0), vec3(1, 0, 0)), {false, false, false});
}

// Starts with nothing cached, unlike the cases above, so this single call has to compute the
// projection and the view itself and mark both valid along with the product.
TEST(CameraFlags, ProductRecomputesProjectionAndView) {
    TS::camera_t camera;
    camera.model_view_projection_matrix();
    expect_flags(camera, {true, true, true});
}
