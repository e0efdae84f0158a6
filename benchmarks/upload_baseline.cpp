// The baseline for the upload benchmark: what a C++ program does by hand to put
// N positions with one colour into a GL vertex buffer. It fills the same
// interleaved records that tspy.Buffer(vertices, color) uploads (position, then
// colour, 24 bytes each) into a std::vector and hands them to glBufferData, on
// a headless Mesa context like the Python side's.
//
// With "update" it times instead what a C++ program does to write N new
// positions into an existing buffer: one glBufferSubData of the same bytes.
//
//   upload_baseline VERTICES REPETITIONS [update]   prints the median time in milliseconds

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>
#include <random>
#include <vector>

#include <glad/gl.h>

#include "benchmarks/bench_common.h"
#include "engine/gl_loader.h"

namespace {

double upload_ms(const std::vector<float>& positions, const float color[3]) {
    const std::size_t count = positions.size() / 3;
    const auto start = std::chrono::steady_clock::now();
    GLuint vao = 0;
    GLuint vbo = 0;
    glGenBuffers(1, &vbo);
    glGenVertexArrays(1, &vao);
    std::vector<float> records(count * 6);
    for (std::size_t i = 0; i < count; ++i) {
        float* record = &records[i * 6];
        record[0] = positions[i * 3];
        record[1] = positions[i * 3 + 1];
        record[2] = positions[i * 3 + 2];
        record[3] = color[0];
        record[4] = color[1];
        record[5] = color[2];
    }
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(records.size() * sizeof(float)), records.data(),
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glFinish();
    const auto stop = std::chrono::steady_clock::now();
    glDeleteBuffers(1, &vbo);
    glDeleteVertexArrays(1, &vao);
    return std::chrono::duration<double, std::milli>(stop - start).count();
}

// Writes the positions into the buffer bound to GL_ARRAY_BUFFER, which holds them already.
double update_ms(const std::vector<float>& positions) {
    const auto start = std::chrono::steady_clock::now();
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(positions.size() * sizeof(float)), positions.data());
    glFinish();
    const auto stop = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::milli>(stop - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    const bool update = argc == 4 && std::string(argv[3]) == "update";
    if (argc != 3 && !update) {
        std::fprintf(stderr, "usage: upload_baseline VERTICES REPETITIONS [update]\n");
        return 2;
    }
    const auto vertices = static_cast<std::size_t>(std::strtoull(argv[1], nullptr, 10));
    const int repetitions = std::max(1, std::atoi(argv[2]));
    try {
        // Nothing is drawn, so the smallest pbuffer serves.
        bench::headless_context context(1, 1);
        if (!TS::load_gl_entry_points()) throw std::runtime_error("GL entry points did not load");

        std::mt19937 random(7);
        std::uniform_real_distribution<float> coordinate(-1.0f, 1.0f);
        std::vector<float> positions(vertices * 3);
        for (float& value : positions) value = coordinate(random);
        const float color[3] = {0.2f, 0.6f, 1.0f};

        std::vector<double> times;
        if (update) {
            GLuint vbo = 0;
            glGenBuffers(1, &vbo);
            glBindBuffer(GL_ARRAY_BUFFER, vbo);
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(positions.size() * sizeof(float)),
                         positions.data(), GL_STATIC_DRAW);
            update_ms(positions);  // warm-up
            for (int i = 0; i < repetitions; ++i) times.push_back(update_ms(positions));
            glBindBuffer(GL_ARRAY_BUFFER, 0);
            glDeleteBuffers(1, &vbo);
        } else {
            upload_ms(positions, color);  // warm-up: first-touch of the driver's allocator
            for (int i = 0; i < repetitions; ++i) times.push_back(upload_ms(positions, color));
        }
        std::printf("%.4f\n", bench::median(times));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "upload_baseline: %s\n", error.what());
        return 1;
    }
    return 0;
}
