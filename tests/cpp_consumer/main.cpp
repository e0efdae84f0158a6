// Draws a triangle with the engine into a headless EGL context of its own and
// prints what the picture shows in the middle and at a corner:
//   centre R G B
//   corner R G B
#include <cstdio>
#include <exception>
#include <memory>
#include <stdexcept>
#include <vector>

#include <glad/egl.h>
#include <glad/gl.h>

#include <engine/builtin_objects.h>
#include <engine/frame.h>
#include <engine/scene.h>
#include <engine/shader_prog.h>
#include <engine/tessor.h>

namespace {

constexpr int size = 64;

void make_headless_context() {
    if (gladLoaderLoadEGL(EGL_NO_DISPLAY) == 0) throw std::runtime_error("no libEGL");
    // A client extension: looked up by name, as glad loads only EGL 1.0 before a display exists.
    const auto get_platform_display =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (get_platform_display == nullptr) throw std::runtime_error("no eglGetPlatformDisplayEXT");
    EGLDisplay display = get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr))
        throw std::runtime_error("no EGL display on the surfaceless platform");
    // Now the rest of EGL, up to the display's version.
    if (gladLoaderLoadEGL(display) == 0) throw std::runtime_error("EGL did not load");
    const EGLint wanted[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_RED_SIZE, 8,
                             EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_DEPTH_SIZE, 24, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint found = 0;
    if (!eglChooseConfig(display, wanted, &config, 1, &found) || found < 1)
        throw std::runtime_error("no EGL config with a pbuffer and a depth buffer");
    const EGLint surface_size[] = {EGL_WIDTH, size, EGL_HEIGHT, size, EGL_NONE};
    EGLSurface surface = eglCreatePbufferSurface(display, config, surface_size);
    eglBindAPI(EGL_OPENGL_API);
    const EGLint version[] = {EGL_CONTEXT_MAJOR_VERSION, 4, EGL_CONTEXT_MINOR_VERSION, 2,
                              EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, version);
    if (surface == EGL_NO_SURFACE || context == EGL_NO_CONTEXT || !eglMakeCurrent(display, surface, surface, context))
        throw std::runtime_error("no OpenGL 4.2 core context");
    if (gladLoadGL(reinterpret_cast<GLADloadfunc>(eglGetProcAddress)) == 0)
        throw std::runtime_error("GL entry points did not load");
}

void print_pixel(const char* name, const std::vector<unsigned char>& pixels, int x, int y) {
    const unsigned char* pixel = &pixels[static_cast<std::size_t>((y * size + x) * 4)];
    std::printf("%s %d %d %d\n", name, pixel[0], pixel[1], pixel[2]);
}

}  // namespace

int main() {
    try {
        make_headless_context();
        // The engine loads GL from the context current here.
        TS::tessor_t engine;
        auto frame = std::make_shared<TS::frame_t>();
        auto scene = std::make_shared<TS::scene_t>();
        frame->add_scene(scene);
        engine.add_frame(frame);
        frame->set_background_color(glm::vec3(0.2f, 0.4f, 0.6f));
        scene->add_object(TS::builtin_objects_t::triangle(
            {glm::vec3(-0.8f, -0.8f, 0.0f), glm::vec3(0.8f, -0.8f, 0.0f), glm::vec3(0.0f, 0.8f, 0.0f)},
            glm::vec3(1.0f, 0.5f, 0.0f), TS::shader_prog_t::create_default()));
        engine.resize(size, size);
        engine.redraw();

        std::vector<unsigned char> pixels(size * size * 4);
        glReadPixels(0, 0, size, size, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        print_pixel("centre", pixels, size / 2, size / 2);
        print_pixel("corner", pixels, 0, size - 1);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "consumer: %s\n", error.what());
        return 1;
    }
    return 0;
}
