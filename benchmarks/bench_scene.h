#pragma once
// The scene both native draw benchmarks time: N one-triangle objects, each with a
// buffer of its own and one shared default program, in one scene of one frame,
// as their Python scripts build it.

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <vector>

#include <glm/vec3.hpp>

#include "benchmarks/bench_common.h"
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

// The command line of both native draw benchmarks, [PICTURES [N ...]] (31 pictures,
// N = 1,000 and 10,000 by default): measure(n, pictures) for each N in one headless
// context. An error is printed after `name` and gives exit status 1.
template <typename Measure>
int run_sizes(int argc, char** argv, const char* name, Measure measure) {
    try {
        const int pictures = argc > 1 ? std::atoi(argv[1]) : 31;
        std::vector<std::size_t> sizes;
        for (int i = 2; i < argc; ++i) sizes.push_back(static_cast<std::size_t>(std::atol(argv[i])));
        if (sizes.empty()) sizes = {1000, 10000};
        headless_context context(surface_size, surface_size);
        for (const std::size_t n : sizes) measure(n, pictures < 1 ? 1 : pictures);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", name, error.what());
        return 1;
    }
    return 0;
}

}  // namespace bench
