// The controller's own state (button flags, last cursor position), which Python
// cannot see; how drags and the wheel move the camera is checked from Python.
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "engine/camera.h"
#include "engine/utils/user_mouse_camera.h"

namespace {

using glm::vec3;

// GoogleTest builds a new fixture for each test, so every test starts from a default camera and an
// unused controller. The camera is declared first because members are initialized in declaration
// order and the controller is constructed from it.
struct controller_fixture : testing::Test {
    std::shared_ptr<TS::camera_t> camera = std::make_shared<TS::camera_t>();
    TS::Utils::user_mouse_camera_t controller{camera};

    void expect_last_position(int x, int y) {
        EXPECT_EQ(controller.last_x_position(), x);
        EXPECT_EQ(controller.last_y_position(), y);
    }

    // Compares exactly with a newly built camera, so it suits only tests that have not changed the
    // camera themselves.
    void expect_camera_unchanged() {
        const TS::camera_t fresh;
        EXPECT_EQ(camera->pos(), fresh.pos());
        EXPECT_EQ(camera->look_at(), fresh.look_at());
        EXPECT_EQ(camera->dir(), fresh.dir());
        EXPECT_EQ(camera->up(), fresh.up());
        EXPECT_EQ(camera->right(), fresh.right());
    }
};

}  // namespace

using MouseCamera = controller_fixture;

TEST_F(MouseCamera, StartsWithNoButtonHeld) {
    EXPECT_FALSE(controller.left_pressed());
    EXPECT_FALSE(controller.right_pressed());
}

TEST_F(MouseCamera, PressesAndReleasesSetOnlyTheirOwnFlagAndTheLastPosition) {
    // The arguments are x, y, whether the button is the left one (otherwise the right), and
    // whether it goes down (otherwise up).
    controller.process_mouse_press(10, 20, true, true);
    EXPECT_TRUE(controller.left_pressed());
    EXPECT_FALSE(controller.right_pressed());
    expect_last_position(10, 20);

    controller.process_mouse_press(30, 40, false, true);
    EXPECT_TRUE(controller.left_pressed());
    EXPECT_TRUE(controller.right_pressed());
    expect_last_position(30, 40);

    controller.process_mouse_press(50, 60, false, false);
    EXPECT_TRUE(controller.left_pressed());
    EXPECT_FALSE(controller.right_pressed());
    expect_last_position(50, 60);

    // The right button goes down again first, so that releasing the left one can be seen to leave
    // it held.
    controller.process_mouse_press(31, 41, false, true);
    controller.process_mouse_press(70, 80, true, false);
    EXPECT_FALSE(controller.left_pressed());
    EXPECT_TRUE(controller.right_pressed());
    expect_last_position(70, 80);
}

TEST_F(MouseCamera, MovementWithNoButtonChangesNothingNotEvenTheLastPosition) {
    controller.process_mouse_press(100, 100, true, true);
    controller.process_mouse_press(105, 107, true, false);
    // Computes the matrix up front, so that there is a valid cache for the movement to leave
    // alone.
    camera->model_view_projection_matrix();
    controller.process_cursore_movement(300, -200);
    expect_last_position(105, 107);
    expect_camera_unchanged();
    // No camera operation ran, so every cache is still valid.
    EXPECT_TRUE(camera->model_view_projection_valid());
}

TEST_F(MouseCamera, ProcessedMovementStoresTheNewPosition) {
    controller.process_mouse_press(100, 100, true, true);
    controller.process_cursore_movement(110, 95);
    expect_last_position(110, 95);
}

TEST_F(MouseCamera, ZeroLengthPanIsSkippedButTheLastPositionMoves) {
    // Right and up cancel for a drag along (1, 1): v = 1·right + 1·up = 0.
    camera->right(vec3(0, -1, 0));
    controller.process_mouse_press(100, 100, false, true);
    controller.process_cursore_movement(101, 101);
    expect_last_position(101, 101);
    controller.process_cursore_movement(101, 101);  // no movement at all
    expect_last_position(101, 101);
    // Normalizing the zero vector would put NaN into the position, and NaN equals nothing, so
    // these comparisons would fail.
    EXPECT_EQ(camera->pos(), vec3(0, 0, -1));
    EXPECT_EQ(camera->look_at(), vec3(0, 0, 1));
}

TEST_F(MouseCamera, DifferencesWrapAsThirtyTwoBitIntegers) {
    // The smallest int is written as a subtraction because the literal 2147483648 does not fit a
    // 32-bit int.
    controller.process_mouse_press(-2147483647 - 1, 0, false, true);
    // 2147483647 − (−2147483648) wraps to −1: one pixel to the left, a pan step along −right.
    controller.process_cursore_movement(2147483647, 0);
    // The sign carries the result: a step against right goes towards +x here, while a large
    // positive difference would point the other way.
    EXPECT_NEAR(camera->pos().x, 0.001f, 1e-7f);
    EXPECT_TRUE(std::isfinite(camera->pos().y) && std::isfinite(camera->pos().z));
}
