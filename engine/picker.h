#pragma once
// What an engine shows at one pixel: the object, the scene it was drawn in and
// the point on its surface.
//
// The picture an engine's redraw leaves is its last frame's (every frame clears
// the whole framebuffer). A pick draws that frame's visible objects once more,
// into a framebuffer of its own of one pixel, through the pixel's part of each
// camera's projection, with a program of its own that writes the object's
// number and the depth, then reads both back and unprojects the depth through
// the camera. Objects whose positions' box (buffer_t::bounds) cannot reach the
// pixel are skipped. Each object's vertices go through its camera's matrix and its
// model matrix, as the scene's "mvp" places them; callbacks do not run. The
// host's framebuffer, bindings and the state the pick changes are put back.

#include <cstdint>
#include <memory>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/fwd.h"

namespace TS {

class picker_t {
public:
    struct hit_t {
        std::shared_ptr<object_t> object;
        std::shared_ptr<scene_t> scene;
        glm::vec3 point{0.0f};
    };

    picker_t();
    ~picker_t();
    picker_t(const picker_t&) = delete;
    picker_t& operator=(const picker_t&) = delete;

    // Pixel (x, y), origin top left, of a picture `width` × `height` drawn by
    // `engine`. Returns false when no object covers it.
    bool pick(const tessor_t& engine, unsigned int width, unsigned int height, unsigned int x, unsigned int y,
              hit_t& hit);

private:
    struct drawn_t {
        scene_t* scene;
        object_t* object;
        camera_t* camera;
    };

    // The pick program of the current share group, made on first use there.
    const shader_prog_t& program();

    std::shared_ptr<shader_prog_t> pick_program;
    std::vector<drawn_t> drawn;  // kept from pick to pick: object i + 1 is drawn[i]
};

}  // namespace TS
