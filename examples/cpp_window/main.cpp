// A window of its own, through glfw, showing a few of the engine's built-in
// objects. Drag with the left mouse button to orbit, with the right one to pan,
// and turn the wheel to move closer or farther; Escape closes the window.
//   tessor_window [--frames N]   (N: stop after N frames)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>

#include <GLFW/glfw3.h>

#include <engine/builtin_objects.h>
#include <engine/camera.h>
#include <engine/frame.h>
#include <engine/scene.h>
#include <engine/shader_prog.h>
#include <engine/tessor.h>
#include <engine/utils/user_mouse_camera.h>

namespace {

// What the glfw callbacks reach through the window's user pointer.
struct window_state {
    // Neither pointer owns its target: both lead to locals of run, which resets the window's user
    // pointer before they are destroyed.
    TS::tessor_t* engine = nullptr;
    TS::Utils::user_mouse_camera_t* controller = nullptr;
    // Kept here because glfw's button callback brings no coordinates.
    int cursor_x = 0;
    int cursor_y = 0;
};

// Needs the user pointer that run sets before it installs the callbacks, and dereferences it as it
// is.
window_state& state_of(GLFWwindow* window) { return *static_cast<window_state*>(glfwGetWindowUserPointer(window)); }

void on_framebuffer_size(GLFWwindow* window, int width, int height) {
    // A minimised window can report a size of 0 by 0, which is not passed on.
    if (width > 0 && height > 0)
        state_of(window).engine->resize(static_cast<unsigned int>(width), static_cast<unsigned int>(height));
}

void on_mouse_button(GLFWwindow* window, int button, int action, int) {
    // The controller takes whatever is not the left button as the right one, so a middle click let
    // through here would start a pan.
    if ((button != GLFW_MOUSE_BUTTON_LEFT && button != GLFW_MOUSE_BUTTON_RIGHT) || action == GLFW_REPEAT) return;
    window_state& state = state_of(window);
    // The controller keeps this position as the point from which the next drag step is measured.
    state.controller->process_mouse_press(state.cursor_x, state.cursor_y, button == GLFW_MOUSE_BUTTON_LEFT,
                                          action == GLFW_PRESS);
}

void on_cursor_pos(GLFWwindow* window, double x, double y) {
    window_state& state = state_of(window);
    // Fractions are dropped, 10.9 becoming 10, because the controller works in whole steps. The
    // position is saved even while no button is held and the controller ignores the movement.
    state.cursor_x = static_cast<int>(x);
    state.cursor_y = static_cast<int>(y);
    state.controller->process_cursore_movement(state.cursor_x, state.cursor_y);
}

void on_scroll(GLFWwindow* window, double, double y_offset) {
    // Rounds toward zero: an offset of -1.5 gives one step back, and 0.5 gives none and is
    // skipped.
    if (const int steps = static_cast<int>(y_offset)) state_of(window).controller->process_wheel(steps);
}

void on_key(GLFWwindow* window, int key, int, int action, int) {
    // This only raises a flag; the loop in run finishes its current pass and then sees it.
    if (key == GLFW_KEY_ESCAPE && action == GLFW_PRESS) glfwSetWindowShouldClose(window, GLFW_TRUE);
}

// Expects glfw to be initialised. A negative count means no limit, and 0 opens the window but
// draws nothing. The result is the exit status of the process.
int run(long frames) {
    // Hints apply to windows created after them, so they must come before glfwCreateWindow.
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 2);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    GLFWwindow* window = glfwCreateWindow(800, 600, "Tessor from C++", nullptr, nullptr);
    if (window == nullptr) {
        std::fprintf(stderr, "tessor_window: no window with an OpenGL 4.2 core context\n");
        return 1;
    }
    glfwMakeContextCurrent(window);
    // Lives outside the block below because it is printed after the engine is gone.
    long drawn = 0;
    {
        // The engine loads GL from the window's context, current here.
        TS::tessor_t engine;
        auto frame = std::make_shared<TS::frame_t>();
        auto scene = std::make_shared<TS::scene_t>();
        frame->add_scene(scene);
        engine.add_frame(frame);
        frame->set_background_color(glm::vec3(0.12f, 0.12f, 0.16f));

        // The box, the sphere and the line share this one program.
        auto program = TS::shader_prog_t::create_default();
        scene->add_object(TS::builtin_objects_t::box(glm::vec3(-0.6f, 0.0f, 1.0f), glm::vec3(0.0f, 0.4f, 0.0f),
                                                     glm::vec3(0.4f, 0.0f, 0.0f), glm::vec3(0.0f, 0.0f, 0.4f),
                                                     glm::vec3(0.9f, 0.5f, 0.2f), program));
        scene->add_object(TS::builtin_objects_t::sphere(glm::vec3(0.6f, 0.0f, 1.0f), 0.3f, glm::vec3(0.3f, 0.6f, 0.9f),
                                                        4, program));
        scene->add_object(TS::builtin_objects_t::line(glm::vec3(-1.0f, -0.5f, 1.0f), glm::vec3(1.0f, -0.5f, 1.0f),
                                                      glm::vec3(0.9f, 0.9f, 0.9f), program));
        auto camera = scene->get_camera();
        // The objects are all placed with z = 1 and a left drag turns about the look-at point, so
        // this centres the orbit among them.
        camera->look_at(glm::vec3(0.0f, 0.0f, 1.0f));
        TS::Utils::user_mouse_camera_t controller(camera);

        window_state state{&engine, &controller};
        // Set before the callbacks are installed, since most of them go through state_of.
        glfwSetWindowUserPointer(window, &state);
        glfwSetFramebufferSizeCallback(window, on_framebuffer_size);
        glfwSetMouseButtonCallback(window, on_mouse_button);
        glfwSetCursorPosCallback(window, on_cursor_pos);
        glfwSetScrollCallback(window, on_scroll);
        glfwSetKeyCallback(window, on_key);

        int width = 0, height = 0;
        // The framebuffer may have more pixels than the 800 by 600 screen units asked for, and the
        // size callback reports only later changes, so the first size is handed over here.
        glfwGetFramebufferSize(window, &width, &height);
        engine.resize(static_cast<unsigned int>(width), static_cast<unsigned int>(height));
        while (!glfwWindowShouldClose(window) && (frames < 0 || drawn < frames)) {
            engine.redraw();
            glfwSwapBuffers(window);
            // Callbacks run inside this call on the same thread, so input moves the camera between
            // redraws and shows in the next one.
            glfwPollEvents();
            ++drawn;
        }
        // The state ends with this block, while the window and its callbacks last until the
        // destroy call below.
        glfwSetWindowUserPointer(window, nullptr);
        // The scene's GL objects go here, while the window's context is current.
    }
    glfwDestroyWindow(window);
    std::printf("%ld frames\n", drawn);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    long frames = -1;
    // Text that is not a number turns into 0, that is, no frames at all.
    if (argc == 3 && std::strcmp(argv[1], "--frames") == 0) frames = std::atol(argv[2]);
    else if (argc != 1) {
        std::fprintf(stderr, "usage: tessor_window [--frames N]\n");
        return 2;
    }
    if (!glfwInit()) {
        std::fprintf(stderr, "tessor_window: glfw could not be initialised (is there a display?)\n");
        return 1;
    }
    // Remains the exit status when run throws instead of returning one.
    int status = 1;
    try {
        status = run(frames);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tessor_window: %s\n", error.what());
    }
    // Also destroys the window if an exception kept run from doing so.
    glfwTerminate();
    return status;
}
