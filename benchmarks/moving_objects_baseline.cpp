// The floor for drawing N objects that all move every picture, for
// benchmarks/moving_objects.py.
//
// On a headless context it builds the same N one-triangle objects as the Python
// side, sharing one program, in one scene, and times picture by picture,
// interleaved, with every object's model matrix changed before each picture:
//   - "baseline": the GL calls of the engine's draw issued directly from plain GL
//     names: the frame's clear and depth state, the program bound once, and per
//     object its vertex array, the camera's matrix times its model matrix into
//     "mvp", and the draw;
//   - "engine": the same model matrices handed to scene_t::set_model_matrices,
//     then tessor_t::redraw(), all from C++.
// The model matrices are the same translations as the Python side's, computed
// here in the same loop for both. Each picture ends with glFinish.
//
//     moving_objects_baseline [pictures] [N...]     (one JSON line per N)

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include <glad/gl.h>
#include <glm/gtc/type_ptr.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "benchmarks/bench_common.h"
#include "benchmarks/bench_scene.h"
#include "engine/buffer.h"
#include "engine/camera.h"
#include "engine/frame.h"
#include "engine/object.h"
#include "engine/scene.h"
#include "engine/shader_prog.h"
#include "engine/tessor.h"

namespace {

using bench::surface_size;

// Picture t moves object i by 0.05 (sin, cos) of 0.3 t + 0.001 i.
void move(std::vector<glm::mat4>& models, int picture) {
    for (std::size_t i = 0; i < models.size(); ++i) {
        const double phase = 0.3 * picture + 0.001 * static_cast<double>(i);
        models[i][3][0] = static_cast<float>(0.05 * std::sin(phase));
        models[i][3][1] = static_cast<float>(0.05 * std::cos(phase));
    }
}

void measure(std::size_t n, int pictures) {
    bench::triangle_scene built(n);
    TS::tessor_t& engine = built.engine;
    const auto& scene = built.scene;
    const auto& program = built.program;
    const auto& buffers = built.buffers;

    // Vertex arrays of the loop's own over the engine's vertex buffers, their
    // layout recorded once, as a GL program of its own would keep them.
    const auto attributes = buffers.front()->attributes();
    const GLsizei stride = buffers.front()->record_stride();
    std::vector<GLuint> vertex_arrays(n);
    glGenVertexArrays(static_cast<GLsizei>(n), vertex_arrays.data());
    for (std::size_t i = 0; i < n; ++i) {
        glBindVertexArray(vertex_arrays[i]);
        glBindBuffer(GL_ARRAY_BUFFER, buffers[i]->vertex_buffer_id());
        for (const auto& a : attributes) {
            glEnableVertexAttribArray(static_cast<GLuint>(a.location));
            glVertexAttribPointer(static_cast<GLuint>(a.location), a.components, GL_FLOAT, GL_FALSE, stride,
                                  reinterpret_cast<const void*>(static_cast<std::uintptr_t>(a.offset)));
        }
    }
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    const GLuint program_id = program->id();
    const GLint mvp_location = glGetUniformLocation(program_id, "mvp");
    const glm::mat4 camera_matrix = scene->get_camera()->model_view_projection_matrix();

    std::vector<glm::mat4> models(n, glm::mat4(1.0f));
    int picture = 0;
    const auto baseline = [&] {
        move(models, picture++);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glDepthFunc(GL_LEQUAL);
        glEnable(GL_DEPTH_TEST);
        glUseProgram(program_id);
        for (std::size_t i = 0; i < n; ++i) {
            glBindVertexArray(vertex_arrays[i]);
            const glm::mat4 mvp = camera_matrix * models[i];
            glUniformMatrix4fv(mvp_location, 1, GL_FALSE, glm::value_ptr(mvp));
            glDrawArrays(GL_TRIANGLES, 0, 3);
        }
        glUseProgram(0);
        glBindVertexArray(0);
        glDisable(GL_DEPTH_TEST);
    };
    const auto through_engine = [&] {
        move(models, picture++);
        scene->set_model_matrices(models.data(), models.size());
        engine.redraw();
    };

    for (int i = 0; i < 3; ++i) {  // warm up: shader variants, driver caches
        bench::seconds_of(baseline, glFinish);
        bench::seconds_of(through_engine, glFinish);
    }
    std::vector<double> baseline_times, engine_times;
    for (int i = 0; i < pictures; ++i) {
        baseline_times.push_back(bench::seconds_of(baseline, glFinish));
        engine_times.push_back(bench::seconds_of(through_engine, glFinish));
    }
    glDeleteVertexArrays(static_cast<GLsizei>(n), vertex_arrays.data());

    const double per_object = 1e9 / static_cast<double>(n);
    std::printf("{\"objects\": %zu, \"pictures\": %d, \"baseline_ns\": %.1f, \"engine_cpp_ns\": %.1f}\n", n, pictures,
                bench::median(baseline_times) * per_object, bench::median(engine_times) * per_object);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) { return bench::run_sizes(argc, argv, "moving_objects_baseline", measure); }
