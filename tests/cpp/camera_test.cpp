#include <gtest/gtest.h>

#include "engine/camera.h"

TEST(Camera, DefaultVectors) {
    TS::camera_t camera;
    EXPECT_EQ(camera.pos(), glm::vec3(0.0f, 0.0f, -1.0f));
    EXPECT_EQ(camera.dir(), glm::vec3(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(camera.look_at(), glm::vec3(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(camera.up(), glm::vec3(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(camera.right(), glm::vec3(-1.0f, 0.0f, 0.0f));
    EXPECT_EQ(camera.width(), 1u);
    EXPECT_EQ(camera.height(), 1u);
}
