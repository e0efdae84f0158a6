#pragma once
// The scene both native draw benchmarks time: N one-triangle objects, each with a
// buffer of its own and one shared default program, in one scene of one frame,
// as their Python scripts build it.

#include <cstddef>
#include <memory>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/buffer.h"
#include "engine/frame.h"
#include "engine/object.h"
#include "engine/scene.h"
#include "engine/shader_prog.h"
#include "engine/tessor.h"

namespace bench {

constexpr int surface_size = 16;

// The triangles of draw_objects.py and moving_objects.py: a grid of them in
// front of the scene's default camera.
inline std::vector<glm::vec3> triangle(std::size_t i) {
    const float x = -0.5f + 0.1f * static_cast<float>(i % 11);
    const float y = -0.5f + 0.1f * static_cast<float>((i / 11) % 11);
    return {glm::vec3(x, y, 1.0f), glm::vec3(x + 0.05f, y, 1.0f), glm::vec3(x, y + 0.05f, 1.0f)};
}

struct triangle_scene {
    TS::tessor_t engine;
    std::shared_ptr<TS::scene_t> scene = std::make_shared<TS::scene_t>();
    std::shared_ptr<TS::shader_prog_t> program = TS::shader_prog_t::create_default();
    std::vector<std::shared_ptr<TS::buffer_t>> buffers;

    explicit triangle_scene(std::size_t n) {
        auto frame = std::make_shared<TS::frame_t>();
        frame->add_scene(scene);
        engine.add_frame(frame);
        for (std::size_t i = 0; i < n; ++i) {
            buffers.push_back(std::make_shared<TS::buffer_t>(triangle(i), glm::vec3(1.0f, 0.5f, 0.25f)));
            auto object = std::make_shared<TS::object_t>(buffers.back(), program);
            object->set_drawing_style(TS::object_t::DS_triangles);
            scene->add_object(object);
        }
        engine.resize(surface_size, surface_size);
    }
};

}  // namespace bench
