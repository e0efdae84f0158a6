// The floor for the engine's per-object draw cost, and its allocation count.
//
// On a headless EGL context (Mesa's surfaceless platform, a tiny pbuffer) it
// builds N one-triangle objects sharing one program in one scene, then times,
// picture by picture and interleaved:
//   - "baseline": the full per-object call sequence issued directly from plain GL
//     names (no engine classes in the loop): the frame's clear and depth state,
//     and per object polygon mode, vertex array and buffer, attribute enables and
//     pointers, program, the "mvp" upload, the draw, and the unbinds;
//   - "minimal": the least a GL program can do for the same picture: the frame's
//     clear and depth state, the program bound once, and per object only the
//     vertex array (its layout recorded in it once), the "mvp" upload and the draw;
//   - "engine": tessor_t::redraw() over the same objects from C++.
// The two loops use vertex arrays of their own over the engine's vertex buffers,
// so that neither changes what the engine keeps in its own.
// Each picture ends with glFinish. It also counts the heap allocations made on
// this thread while one picture is issued: malloc and its relatives are replaced
// below by counting wrappers around glibc's own allocator (operator new goes
// through malloc), so the engine's and the driver's allocations both show.
//
//     draw_objects_baseline [pictures] [N...]     (one JSON line per N)

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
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

// ---------------------------------------------------------------- allocation counting

namespace {
thread_local bool counting = false;
thread_local unsigned long allocations = 0;

inline void count() {
    if (counting) ++allocations;
}
}  // namespace

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* pointer);

void* malloc(std::size_t size) {
    count();
    return __libc_malloc(size);
}
void* calloc(std::size_t n, std::size_t size) {
    count();
    return __libc_calloc(n, size);
}
void* realloc(void* pointer, std::size_t size) {
    count();
    return __libc_realloc(pointer, size);
}
void* memalign(std::size_t alignment, std::size_t size) {
    count();
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) {
    count();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
    count();
    void* pointer = __libc_memalign(alignment, size);
    if (pointer == nullptr) return ENOMEM;
    *out = pointer;
    return 0;
}
void free(void* pointer) { __libc_free(pointer); }
}

namespace {

using bench::median;
using bench::seconds_of;

using bench::surface_size;

struct raw_object {
    GLuint vertex_array;
    GLuint vertex_buffer;
};

template <typename Picture>
unsigned long allocations_of(Picture&& picture) {
    allocations = 0;
    counting = true;
    picture();
    counting = false;
    glFinish();
    return allocations;
}

template <typename Picture>
std::vector<unsigned char> picture_of(Picture&& picture) {
    picture();
    std::vector<unsigned char> pixels(surface_size * surface_size * 4);
    glReadPixels(0, 0, surface_size, surface_size, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

void measure(std::size_t n, int pictures) {
    bench::triangle_scene built(n);
    TS::tessor_t& engine = built.engine;
    const auto& scene = built.scene;
    const auto& program = built.program;
    const auto& buffers = built.buffers;

    // Everything the direct loop needs, as plain GL names and values.
    std::vector<raw_object> raw;
    for (const auto& buffer : buffers) raw.push_back({0, buffer->vertex_buffer_id()});  // vertex arrays below
    const auto attributes = buffers.front()->attributes();
    const GLsizei stride = buffers.front()->record_stride();
    const GLuint program_id = program->id();
    const GLint mvp_location = glGetUniformLocation(program_id, "mvp");
    const glm::mat4 mvp = scene->get_camera()->model_view_projection_matrix();
    const auto point_attributes = [&] {
        for (const auto& a : attributes) {
            glEnableVertexAttribArray(static_cast<GLuint>(a.location));
            glVertexAttribPointer(static_cast<GLuint>(a.location), a.components, GL_FLOAT, GL_FALSE, stride,
                                  reinterpret_cast<const void*>(static_cast<std::uintptr_t>(a.offset)));
        }
    };
    std::vector<GLuint> minimal_arrays(n);
    for (std::size_t i = 0; i < n; ++i) {
        GLuint baseline_array = 0;
        glGenVertexArrays(1, &baseline_array);
        glGenVertexArrays(1, &minimal_arrays[i]);
        raw[i].vertex_array = baseline_array;
        glBindVertexArray(minimal_arrays[i]);
        glBindBuffer(GL_ARRAY_BUFFER, raw[i].vertex_buffer);
        point_attributes();
    }
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);

    const auto baseline = [&] {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glDepthFunc(GL_LEQUAL);
        glEnable(GL_DEPTH_TEST);
        for (const raw_object& object : raw) {
            glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
            glBindVertexArray(object.vertex_array);
            glBindBuffer(GL_ARRAY_BUFFER, object.vertex_buffer);
            for (const auto& a : attributes) glEnableVertexAttribArray(static_cast<GLuint>(a.location));
            for (const auto& a : attributes)
                glVertexAttribPointer(static_cast<GLuint>(a.location), a.components, GL_FLOAT, GL_FALSE, stride,
                                      reinterpret_cast<const void*>(static_cast<std::uintptr_t>(a.offset)));
            glUseProgram(program_id);
            glUniformMatrix4fv(mvp_location, 1, GL_FALSE, glm::value_ptr(mvp));
            glDrawArrays(GL_TRIANGLES, 0, 3);
            glUseProgram(0);
            for (auto a = attributes.rbegin(); a != attributes.rend(); ++a)
                glDisableVertexAttribArray(static_cast<GLuint>(a->location));
            glBindBuffer(GL_ARRAY_BUFFER, 0);
            glBindVertexArray(0);
        }
        glDisable(GL_DEPTH_TEST);
    };
    const auto minimal = [&] {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glDepthFunc(GL_LEQUAL);
        glEnable(GL_DEPTH_TEST);
        glUseProgram(program_id);
        for (const GLuint vertex_array : minimal_arrays) {
            glBindVertexArray(vertex_array);
            glUniformMatrix4fv(mvp_location, 1, GL_FALSE, glm::value_ptr(mvp));
            glDrawArrays(GL_TRIANGLES, 0, 3);
        }
        glUseProgram(0);
        glBindVertexArray(0);
        glDisable(GL_DEPTH_TEST);
    };
    const auto through_engine = [&] { engine.redraw(); };

    for (int i = 0; i < 3; ++i) {  // warm up: shader variants, driver caches
        seconds_of(baseline, glFinish);
        seconds_of(minimal, glFinish);
        seconds_of(through_engine, glFinish);
    }
    std::vector<double> baseline_times, minimal_times, engine_times;
    for (int i = 0; i < pictures; ++i) {
        baseline_times.push_back(seconds_of(baseline, glFinish));
        minimal_times.push_back(seconds_of(minimal, glFinish));
        engine_times.push_back(seconds_of(through_engine, glFinish));
    }
    const unsigned long baseline_allocations = allocations_of(baseline);
    const unsigned long engine_allocations = allocations_of(through_engine);
    const bool same_pictures = picture_of(baseline) == picture_of(minimal) &&
                               picture_of(minimal) == picture_of(through_engine);
    glDeleteVertexArrays(static_cast<GLsizei>(n), minimal_arrays.data());
    for (const raw_object& object : raw) glDeleteVertexArrays(1, &object.vertex_array);

    const double per_object = 1e9 / static_cast<double>(n);
    std::printf(
        "{\"objects\": %zu, \"pictures\": %d, \"baseline_ns\": %.1f, \"minimal_ns\": %.1f, "
        "\"engine_cpp_ns\": %.1f, \"baseline_allocations\": %lu, \"engine_allocations\": %lu, "
        "\"same_pictures\": %s}\n",
        n, pictures, median(baseline_times) * per_object, median(minimal_times) * per_object,
        median(engine_times) * per_object, baseline_allocations, engine_allocations,
        same_pictures ? "true" : "false");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) { return bench::run_sizes(argc, argv, "draw_objects_baseline", measure); }
