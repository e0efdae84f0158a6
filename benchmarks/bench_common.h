#pragma once
// What the native benchmark programs share: a headless OpenGL 4.5 core context
// (EGL on Mesa's surfaceless platform, a small pbuffer) and picture timing.

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <vector>

// glad's loaders, written at build time (benchmarks/CMakeLists.txt): EGL is
// opened at run time, and GL is loaded from the context made here.
#include <glad/gl.h>

#include "tests/cpp/headless_egl.h"

namespace bench {

// One context on a display of its own, with GL loaded from it.
class headless_context {
public:
    headless_context(int width, int height) : context(display, width, height) {
        if (gladLoadGL(reinterpret_cast<GLADloadfunc>(eglGetProcAddress)) == 0)
            throw std::runtime_error("GL entry points did not load");
    }

private:
    headless_egl::display_t display;
    headless_egl::context_t context;
};

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// One picture, until `finish` (glFinish) returns.
template <typename Picture>
double seconds_of(Picture&& picture, void (*finish)()) {
    const auto start = std::chrono::steady_clock::now();
    picture();
    finish();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace bench
