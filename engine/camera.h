#pragma once

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "engine/fwd.h"

namespace TS {

// Where the viewer stands and looks, and the matrices derived from that. The
// matrices are cached and recomputed only after a change that affects them.
class camera_t {
public:
    camera_t(const glm::vec3& position = glm::vec3(0.0f, 0.0f, -1.0f),
             const glm::vec3& direction = glm::vec3(0.0f, 0.0f, 1.0f),
             const glm::vec3& up = glm::vec3(0.0f, 1.0f, 0.0f));

    // Turns direction, right, up and the look-at point about the position.
    void rotate(float angle, const glm::vec3& axis);
    // Moves the position and the look-at point together.
    void move(const glm::vec3& offset);

    void dir(const glm::vec3& dir_vec);
    glm::vec3 dir() const { return direction; }
    void up(const glm::vec3& up_vec);
    glm::vec3 up() const { return up_vector; }
    void right(const glm::vec3& right_vec);
    glm::vec3 right() const { return right_vector; }
    void look_at(const glm::vec3& look_at_point);
    glm::vec3 look_at() const { return look_at_point; }
    void pos(const glm::vec3& position_point);
    glm::vec3 pos() const { return position; }
    void height(unsigned int height);
    unsigned int height() const { return image_height; }
    void width(unsigned int width);
    unsigned int width() const { return image_width; }

    glm::mat4 projection_matrix();
    glm::mat4 model_view_matrix();
    glm::mat4 model_view_projection_matrix();
    glm::mat4 normal_matrix();

    // A lens of the caller's choosing, replacing the fixed one below. Each refuses
    // (std::invalid_argument naming the problem, camera unchanged) non-finite
    // values and far <= near; perspective also near <= 0 and a field of view
    // outside (0, 180) degrees, orthographic a view height <= 0.
    void set_perspective(float fov_y_degrees, float near, float far);
    // `view_height` world units from the bottom of the picture to the top; the
    // width follows from the aspect ratio.
    void set_orthographic(float view_height, float near, float far);

    // The cached product, recomputed if stale; no copy for callers that only read it.
    const glm::mat4& cached_model_view_projection_matrix();
    // The view and projection matrices, recomputed if stale; no copy.
    const glm::mat4& cached_view_matrix();
    const glm::mat4& cached_projection_matrix();

    bool projection_valid() const { return is_projection_valid; }
    bool view_valid() const { return is_view_valid; }
    bool model_view_projection_valid() const { return is_mvp_valid; }

    // Radians as it enters tan(field_of_view / 2): a vertical opening of about 65.9°, not 20°.
    static constexpr float field_of_view = 20.0f;
    static constexpr float near_plane = 0.1f;
    static constexpr float far_plane = 100.0f;

private:
    // A camera never given a lens keeps the fixed values above, so its matrices
    // are the same floats as ever; a perspective lens takes the same formula.
    bool orthographic = false;
    float fov_radians = field_of_view;
    float near_distance = near_plane;
    float far_distance = far_plane;
    float ortho_height = 0.0f;

    glm::vec3 direction;
    glm::vec3 up_vector;
    glm::vec3 right_vector;
    glm::vec3 look_at_point;
    glm::vec3 position;
    glm::mat4 projection{1.0f};
    glm::mat4 view{1.0f};
    glm::mat4 mvp{1.0f};
    // The result of the last normal_matrix() call, kept as part of the camera's state;
    // unlike the three above it is no cache and is recomputed on every call.
    glm::mat4 normal{1.0f};
    unsigned int image_width = 1;
    unsigned int image_height = 1;
    bool is_projection_valid = false;
    bool is_view_valid = false;
    bool is_mvp_valid = false;
};

}  // namespace TS
