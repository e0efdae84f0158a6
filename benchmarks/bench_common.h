#pragma once
// What the native benchmark programs share: a headless OpenGL 4.5 core context
// (EGL on Mesa's surfaceless platform, a small pbuffer) and picture timing.

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <vector>

// glad's loaders, written at build time (benchmarks/CMakeLists.txt): EGL is
// opened at run time, and GL is loaded from the context made here.
#include <glad/egl.h>
#include <glad/gl.h>

namespace bench {

class headless_context {
public:
    headless_context(int width, int height) {
        if (gladLoaderLoadEGL(EGL_NO_DISPLAY) == 0) throw std::runtime_error("no libEGL");
        const auto get_platform_display =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (get_platform_display == nullptr) throw std::runtime_error("no eglGetPlatformDisplayEXT");
        display = get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr))
            throw std::runtime_error("no EGL display on the surfaceless platform");
        // The rest of EGL, up to the display's version: before a display glad has only EGL 1.0.
        if (gladLoaderLoadEGL(display) == 0) throw std::runtime_error("EGL did not load");
        const EGLint wanted[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                 EGL_RED_SIZE,     8,               EGL_GREEN_SIZE,      8,
                                 EGL_BLUE_SIZE,    8,               EGL_DEPTH_SIZE,      24,
                                 EGL_NONE};
        EGLConfig config = nullptr;
        EGLint found = 0;
        if (!eglChooseConfig(display, wanted, &config, 1, &found) || found < 1)
            throw std::runtime_error("no EGL config with a pbuffer and a depth buffer");
        const EGLint size[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
        surface = eglCreatePbufferSurface(display, config, size);
        eglBindAPI(EGL_OPENGL_API);
        const EGLint version[] = {EGL_CONTEXT_MAJOR_VERSION, 4, EGL_CONTEXT_MINOR_VERSION, 5,
                                  EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
        context = eglCreateContext(display, config, EGL_NO_CONTEXT, version);
        if (surface == EGL_NO_SURFACE || context == EGL_NO_CONTEXT ||
            !eglMakeCurrent(display, surface, surface, context))
            throw std::runtime_error("no OpenGL 4.5 core context");
        if (gladLoadGL(reinterpret_cast<GLADloadfunc>(eglGetProcAddress)) == 0)
            throw std::runtime_error("GL entry points did not load");
    }
    ~headless_context() {
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(display, context);
        eglDestroySurface(display, surface);
        eglTerminate(display);
    }
    headless_context(const headless_context&) = delete;
    headless_context& operator=(const headless_context&) = delete;

private:
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLSurface surface = EGL_NO_SURFACE;
    EGLContext context = EGL_NO_CONTEXT;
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
