// The baseline for the upload benchmark: what a C++ program does by hand to put
// N positions with one colour into a GL vertex buffer. It fills the same
// interleaved records that tspy.Buffer(vertices, color) uploads (position, then
// colour, 24 bytes each) into a std::vector and hands them to glBufferData, on
// a headless Mesa context like the Python side's.
//
//   upload_baseline VERTICES REPETITIONS   prints the median time in milliseconds

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/glew.h>

#include "engine/gl_loader.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "upload_baseline: %s (EGL error 0x%x)\n", what, static_cast<unsigned>(eglGetError()));
    std::exit(1);
}

// An OpenGL 4.5 core context on Mesa's surfaceless platform with a 1x1 pbuffer.
void make_headless_context() {
    auto get_platform_display =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (get_platform_display == nullptr) fail("no eglGetPlatformDisplayEXT");
    EGLDisplay display = get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) fail("no surfaceless display");
    const EGLint config_attribs[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    EGLConfig config;
    EGLint count = 0;
    if (!eglChooseConfig(display, config_attribs, &config, 1, &count) || count < 1) fail("no pbuffer config");
    const EGLint surface_attribs[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
    EGLSurface surface = eglCreatePbufferSurface(display, config, surface_attribs);
    if (surface == EGL_NO_SURFACE) fail("no pbuffer surface");
    eglBindAPI(EGL_OPENGL_API);
    const EGLint context_attribs[] = {EGL_CONTEXT_MAJOR_VERSION, 4, EGL_CONTEXT_MINOR_VERSION, 5,
                                      EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                      EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, context_attribs);
    if (context == EGL_NO_CONTEXT || !eglMakeCurrent(display, surface, surface, context)) fail("no 4.5 context");
    if (!TS::load_gl_entry_points()) fail("GL entry points did not load");
}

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

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: upload_baseline VERTICES REPETITIONS\n");
        return 2;
    }
    const auto vertices = static_cast<std::size_t>(std::strtoull(argv[1], nullptr, 10));
    const int repetitions = std::max(1, std::atoi(argv[2]));
    make_headless_context();

    std::mt19937 random(7);
    std::uniform_real_distribution<float> coordinate(-1.0f, 1.0f);
    std::vector<float> positions(vertices * 3);
    for (float& value : positions) value = coordinate(random);
    const float color[3] = {0.2f, 0.6f, 1.0f};

    std::vector<double> times;
    upload_ms(positions, color);  // warm-up: first-touch of the driver's allocator
    for (int i = 0; i < repetitions; ++i) times.push_back(upload_ms(positions, color));
    std::sort(times.begin(), times.end());
    std::printf("%.4f\n", times[times.size() / 2]);
    return 0;
}
