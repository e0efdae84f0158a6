// Two threads, each drawing its own scene into its own headless context, and
// each letting go of objects the other made: what engine/tessor.h allows a C++
// host. The sanitizer pass runs this under ThreadSanitizer (scripts/sanitize.sh),
// where any race on the engine's shared state is a report that fails the pass.

#include <array>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>
#include <gtest/gtest.h>

#include "engine/builtin_objects.h"
#include "engine/frame.h"
#include "engine/object.h"
#include "engine/scene.h"
#include "engine/shader_prog.h"
#include "engine/tessor.h"
#include "tests/cpp/headless_egl.h"

namespace {

constexpr int side = 32;
constexpr int pictures = 200;
// One object in this many goes to the other thread to be let go of there.
constexpr int handed_every = 5;

// glReadPixels, GL 1.0's, through EGL: the test keeps out of the engine's GL loader.
using read_pixels_t = void (*)(int, int, int, int, unsigned int, unsigned int, void*);

// Objects one thread hands to the other, which lets go of them.
class inbox {
public:
    void put(std::shared_ptr<TS::object_t> object) {
        const std::lock_guard<std::mutex> lock(mutex);
        objects.push_back(std::move(object));
    }
    // Lets go of everything in it, on the calling thread; returns how many.
    std::size_t let_go() {
        std::vector<std::shared_ptr<TS::object_t>> taken;
        {
            const std::lock_guard<std::mutex> lock(mutex);
            taken.swap(objects);
        }
        const std::size_t count = taken.size();
        taken.clear();
        return count;
    }

private:
    std::mutex mutex;
    std::vector<std::shared_ptr<TS::object_t>> objects;
};

// Both threads wait here until both have come (once per meeting): after their
// pictures, so that each lets go of the other's last objects while that
// context still lives, and after that, so that each deletes the names let go
// of on the other thread before its context goes.
class meeting {
public:
    void arrive_and_wait() {
        std::unique_lock<std::mutex> lock(mutex);
        if (++arrived == 2) all_here.notify_all();
        all_here.wait(lock, [this] { return arrived == 2; });
    }

private:
    std::mutex mutex;
    std::condition_variable all_here;
    int arrived = 0;
};

struct outcome {
    int right_pictures = 0;
    std::size_t let_go = 0;
    std::string error;
};

using rgb_t = std::array<std::uint8_t, 3>;

rgb_t pixel(read_pixels_t read_pixels, int x, int y) {
    std::uint8_t rgba[4] = {};
    read_pixels(x, y, 1, 1, 0x1908 /* GL_RGBA */, 0x1401 /* GL_UNSIGNED_BYTE */, rgba);
    return {rgba[0], rgba[1], rgba[2]};
}

// Draws `pictures` pictures, each of a new triangle over the middle in
// `color`, the one before it taken out; every fifth of those goes to `other`.
void draw_pictures(const headless_egl::display_t& display, const glm::vec3& color, inbox& mine, inbox& other,
                   meeting (&meetings)[2], outcome& result) {
    int met = 0;
    try {
        const headless_egl::context_t context(display, side, side);
        const auto read_pixels = reinterpret_cast<read_pixels_t>(eglGetProcAddress("glReadPixels"));
        TS::tessor_t engine;
        auto frame = std::make_shared<TS::frame_t>();
        auto scene = std::make_shared<TS::scene_t>();
        frame->add_scene(scene);
        frame->set_background_color(glm::vec3(0.0f));
        engine.add_frame(frame);
        engine.resize(side, side);
        const auto program = TS::shader_prog_t::create_default();
        const rgb_t expected = {static_cast<std::uint8_t>(color.x * 255.0f + 0.5f),
                                static_cast<std::uint8_t>(color.y * 255.0f + 0.5f),
                                static_cast<std::uint8_t>(color.z * 255.0f + 0.5f)};
        std::shared_ptr<TS::object_t> shown;
        for (int i = 0; i < pictures; ++i) {
            result.let_go += mine.let_go();
            auto next = TS::builtin_objects_t::triangle(
                {glm::vec3(-0.2f, -0.2f, 0.0f), glm::vec3(0.2f, -0.2f, 0.0f), glm::vec3(0.0f, 0.2f, 0.0f)}, color,
                program);
            scene->add_object(next);
            if (shown) {
                scene->remove_object(*shown);
                if (i % handed_every == 0) other.put(std::move(shown));
            }
            shown = std::move(next);
            engine.redraw();
            if (pixel(read_pixels, side / 2, side / 2) == expected && pixel(read_pixels, 0, side - 1) == rgb_t{0, 0, 0})
                ++result.right_pictures;
        }
        meetings[met++].arrive_and_wait();
        result.let_go += mine.let_go();
        meetings[met++].arrive_and_wait();
        // The names the other thread let go of wait here, and are deleted now.
        engine.redraw();
    } catch (const std::exception& error) {
        result.error = error.what();
        // The other thread must not wait for this one forever.
        while (met < 2) meetings[met++].arrive_and_wait();
    }
}

TEST(Threads, TwoThreadsDrawTheirOwnScenesAndLetGoOfEachOthersObjects) {
    // Opened before the threads start, and closed after they end.
    const headless_egl::display_t display;
    inbox inboxes[2];
    meeting meetings[2];
    outcome results[2];
    const glm::vec3 colors[2] = {glm::vec3(1.0f, 0.0f, 0.0f), glm::vec3(0.0f, 0.0f, 1.0f)};
    std::thread first(draw_pictures, std::cref(display), colors[0], std::ref(inboxes[0]), std::ref(inboxes[1]),
                      std::ref(meetings), std::ref(results[0]));
    std::thread second(draw_pictures, std::cref(display), colors[1], std::ref(inboxes[1]), std::ref(inboxes[0]),
                       std::ref(meetings), std::ref(results[1]));
    first.join();
    second.join();
    // Objects 5, 10, ..., 195 are handed over, as they are replaced.
    constexpr std::size_t handed = (pictures - 1) / handed_every;
    for (const outcome& result : results) {
        EXPECT_EQ(result.error, "");
        EXPECT_EQ(result.right_pictures, pictures);
        EXPECT_EQ(result.let_go, handed);
    }
}

}  // namespace
