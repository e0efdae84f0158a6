#pragma once
// A headless OpenGL 4.5 core context on Mesa's surfaceless EGL platform, for
// the C++ tests and the native benchmarks: one display per process, opened and
// loaded once before any thread makes a context on it (glad's EGL loader keeps
// its table in globals), and any number of contexts, each with a pbuffer of its
// own, current on the thread that made it until it is destroyed there.
// Needs glad's EGL loader (tessor_add_glad with egl and LOADER).

#include <stdexcept>

#include <glad/egl.h>

namespace headless_egl {

class display_t {
public:
    display_t() {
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
        EGLint found = 0;
        if (!eglChooseConfig(display, wanted, &config, 1, &found) || found < 1)
            throw std::runtime_error("no EGL config with a pbuffer and a depth buffer");
    }
    ~display_t() { eglTerminate(display); }
    display_t(const display_t&) = delete;
    display_t& operator=(const display_t&) = delete;

    EGLDisplay display = EGL_NO_DISPLAY;
    EGLConfig config = nullptr;
};

class context_t {
public:
    context_t(const display_t& on, int width, int height) : display(on.display) {
        const EGLint size[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
        surface = eglCreatePbufferSurface(display, on.config, size);
        eglBindAPI(EGL_OPENGL_API);
        const EGLint version[] = {EGL_CONTEXT_MAJOR_VERSION, 4, EGL_CONTEXT_MINOR_VERSION, 5,
                                  EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
        context = eglCreateContext(display, on.config, EGL_NO_CONTEXT, version);
        if (surface == EGL_NO_SURFACE || context == EGL_NO_CONTEXT ||
            !eglMakeCurrent(display, surface, surface, context))
            throw std::runtime_error("no OpenGL 4.5 core context");
    }
    ~context_t() {
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(display, context);
        eglDestroySurface(display, surface);
    }
    context_t(const context_t&) = delete;
    context_t& operator=(const context_t&) = delete;

private:
    EGLDisplay display;
    EGLSurface surface = EGL_NO_SURFACE;
    EGLContext context = EGL_NO_CONTEXT;
};

}  // namespace headless_egl
