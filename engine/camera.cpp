/*
 * Keeps a viewpoint and a lens and turns them into view, projection and combined matrices on
 * demand. Setters store values and clear validity flags; the matrix methods rebuild what is stale
 * and set the flags again. The view depends on the position, look-at point and up vector, the
 * projection on the lens and image size, and a change to either also makes the combined product
 * stale. Since the getters write these caches without a lock, one camera must not be used from
 * several threads at once.
 */
#include "engine/camera.h"

#include <cmath>
#include <sstream>
#include <stdexcept>
#include <string>

#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

namespace TS {

camera_t::camera_t(const glm::vec3& position, const glm::vec3& direction, const glm::vec3& up)
    : direction(direction),
      up_vector(up),
      right_vector(glm::cross(direction, up)),
      // The look-at point starts at the direction value itself, not position + direction.
      look_at_point(direction),
      position(position) {}

// Applies a unit quaternion (w, u) built from half the angle, in radians. A quarter turn of (1, 0,
// 0) about z has w = u.z = 0.707, so uv = (0, 0.707, 0), cross(u, uv) = (-0.5, 0, 0) and the
// result is (0, 1, 0).
void camera_t::rotate(float angle, const glm::vec3& axis) {
    glm::vec3 n = axis;
    const float length = glm::length(axis);
    if (std::fabs(length - 1.0f) > 0.001f) n = axis * (1.0f / length);

    const float w = std::cos(angle * 0.5f);
    const glm::vec3 u = std::sin(angle * 0.5f) * n;
    const auto turn = [&](const glm::vec3& v) {
        const glm::vec3 uv = glm::cross(u, v);
        return v + 2.0f * (w * uv + glm::cross(u, uv));
    };

    direction = turn(direction);
    // The look-at point is a place, not a direction, so its offset from the position is turned;
    // the viewing distance stays the same.
    look_at_point = position + turn(look_at_point - position);
    right_vector = turn(right_vector);
    up_vector = turn(up_vector);
    is_view_valid = false;
    is_mvp_valid = false;
}

void camera_t::move(const glm::vec3& offset) {
    position += offset;
    look_at_point += offset;
    is_view_valid = false;
    is_mvp_valid = false;
}

// No matrix reads the direction, so the caches stay valid; look_at() is what turns the view.
void camera_t::dir(const glm::vec3& dir_vec) { direction = dir_vec; }

void camera_t::up(const glm::vec3& up_vec) {
    up_vector = up_vec;
    is_view_valid = false;
    is_mvp_valid = false;
}

// The view derives its own right axis from the line of sight and up, so nothing becomes stale here
// either.
void camera_t::right(const glm::vec3& right_vec) { right_vector = right_vec; }

void camera_t::look_at(const glm::vec3& point) {
    look_at_point = point;
    is_view_valid = false;
    is_mvp_valid = false;
}

// The look-at point stays where it is, so this also changes the viewing angle, unlike move().
void camera_t::pos(const glm::vec3& position_point) {
    position = position_point;
    is_view_valid = false;
    is_mvp_valid = false;
}

void camera_t::height(unsigned int height) {
    image_height = height;
    is_projection_valid = false;
    is_mvp_valid = false;
}

void camera_t::width(unsigned int width) {
    image_width = width;
    is_projection_valid = false;
    is_mvp_valid = false;
}

namespace {
// As Python prints floats, roughly: "0.1", "nan", "inf", not "0.100000".
std::string text(float value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

void check_finite(const char* what, const char* name, float value) {
    if (!std::isfinite(value))
        throw std::invalid_argument(std::string(what) + ": " + name + " must be finite, got " + text(value));
}

void check_depth_range(const char* what, float near, float far) {
    check_finite(what, "near", near);
    check_finite(what, "far", far);
    if (!(far > near))
        throw std::invalid_argument(std::string(what) + ": far must be greater than near, got near " +
                                    text(near) + " and far " + text(far));
}
}  // namespace

void camera_t::set_perspective(float fov_y_degrees, float near, float far) {
    const char* what = "set_perspective()";
    check_finite(what, "fov_y_degrees", fov_y_degrees);
    // Both ends are excluded: at 0 the tangent in projection_matrix() would be a zero divisor, and
    // towards 180 it grows without bound.
    if (!(fov_y_degrees > 0.0f && fov_y_degrees < 180.0f))
        throw std::invalid_argument(std::string(what) + ": fov_y_degrees must lie between 0 and 180, got " +
                                    text(fov_y_degrees));
    check_depth_range(what, near, far);
    if (!(near > 0.0f))
        throw std::invalid_argument(std::string(what) + ": near must be greater than 0 for a perspective lens, got " +
                                    text(near));
    // Stored only after every check has passed, so a throw leaves the previous lens and its cached
    // matrix intact.
    orthographic = false;
    fov_radians = fov_y_degrees * (3.14159265358979323846f / 180.0f);
    near_distance = near;
    far_distance = far;
    is_projection_valid = false;
    is_mvp_valid = false;
}

void camera_t::set_orthographic(float view_height, float near, float far) {
    const char* what = "set_orthographic()";
    check_finite(what, "view_height", view_height);
    if (!(view_height > 0.0f))
        throw std::invalid_argument(std::string(what) + ": view_height must be greater than 0, got " +
                                    text(view_height));
    check_depth_range(what, near, far);
    orthographic = true;
    ortho_height = view_height;
    near_distance = near;
    far_distance = far;
    is_projection_valid = false;
    is_mvp_valid = false;
}

glm::mat4 camera_t::projection_matrix() {
    if (is_projection_valid) return projection;
    // Converted before dividing, since integer division would turn 1920 / 1080 into 1.
    const float aspect = static_cast<float>(image_width) / static_cast<float>(image_height);
    const float near = near_distance;
    const float far = far_distance;
    projection = glm::mat4(0.0f);
    if (orthographic) {
        // With a view height of 10 and an aspect of 2 the scales are 0.1 and 0.2, so x from -10 to
        // 10 and y from -5 to 5 fill the -1 to 1 range.
        projection[0][0] = 2.0f / (aspect * ortho_height);
        projection[1][1] = 2.0f / ortho_height;
        projection[2][2] = -2.0f / (far - near);
        projection[3][2] = -(far + near) / (far - near);
        projection[3][3] = 1.0f;
    } else {
        const float t = std::tan(fov_radians * 0.5f);
        projection[0][0] = 1.0f / (aspect * t);
        projection[1][1] = 1.0f / t;
        projection[2][2] = -(far + near) / (far - near);
        // Puts -z into w, so the later division by w shrinks distant things; near then lands at
        // depth -1 and far at 1.
        projection[2][3] = -1.0f;
        projection[3][2] = -(2.0f * far * near) / (far - near);
    }
    is_projection_valid = true;
    is_mvp_valid = false;
    return projection;
}

glm::mat4 camera_t::model_view_matrix() {
    if (is_view_valid) return view;
    const glm::vec3 f = glm::normalize(look_at_point - position);
    // Up need not be perpendicular to the line of sight, but must not be parallel to it, or the
    // cross product is zero and cannot be normalised.
    const glm::vec3 s = glm::normalize(glm::cross(f, up_vector));
    const glm::vec3 u = glm::cross(s, f);
    view = glm::mat4(1.0f);
    view[0] = glm::vec4(s.x, u.x, -f.x, 0.0f);
    view[1] = glm::vec4(s.y, u.y, -f.y, 0.0f);
    view[2] = glm::vec4(s.z, u.z, -f.z, 0.0f);
    view[3] = glm::vec4(-glm::dot(s, position), -glm::dot(u, position), glm::dot(f, position), 1.0f);
    is_view_valid = true;
    is_mvp_valid = false;
    return view;
}

const glm::mat4& camera_t::cached_model_view_projection_matrix() {
    if (is_mvp_valid) return mvp;
    if (!is_projection_valid) projection_matrix();
    const glm::mat4 product = projection * model_view_matrix();
    mvp = product;
    // Set last, because rebuilding either factor above clears this flag.
    is_mvp_valid = true;
    return mvp;
}

const glm::mat4& camera_t::cached_view_matrix() {
    if (!is_view_valid) model_view_matrix();
    return view;
}

const glm::mat4& camera_t::cached_projection_matrix() {
    if (!is_projection_valid) projection_matrix();
    return projection;
}

glm::mat4 camera_t::model_view_projection_matrix() { return cached_model_view_projection_matrix(); }

glm::mat4 camera_t::normal_matrix() {
    // The view only rotates and translates, so the upper 3×3 part equals its rotation; the
    // transpose moves the translation terms into the bottom row, away from a normal's x, y and z.
    normal = glm::transpose(glm::inverse(model_view_matrix()));
    return normal;
}

}  // namespace TS
