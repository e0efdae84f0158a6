"""Run by test_window_glfw on an X display: opens a tessor.window.Window on the
demo scene, feeds it input through the callbacks the window registered with
glfw (calling them as glfw does when the X server reports input), and prints
what happened as JSON.

    python3 window_driver.py orbit|pan|zoom|resize|loop|quality
"""

import json
import sys

import glfw
from OpenGL import GL

from demo_checks import DEMO_CAMERA, mismatches
from render_helpers import camera_state
from tessor.demo_scene import DemoScene
from tessor.window import Window

CALLBACKS = ["mouse_button", "cursor_pos", "scroll", "framebuffer_size"]


def registered_callbacks(handle):
    """The callbacks glfw holds for the window (each setter returns the previous one)."""
    found = {}
    for name in CALLBACKS:
        setter = getattr(glfw, "set_" + name + "_callback")
        found[name] = setter(handle, None)
        setter(handle, found[name])
    return found


def orbit(handle, on):
    on["cursor_pos"](handle, 100.0, 100.0)
    on["mouse_button"](handle, glfw.MOUSE_BUTTON_LEFT, glfw.PRESS, 0)
    for x in range(110, 410, 10):  # 300 px to the right in 30 events
        on["cursor_pos"](handle, float(x), 100.0)
    on["mouse_button"](handle, glfw.MOUSE_BUTTON_LEFT, glfw.RELEASE, 0)
    on["cursor_pos"](handle, 10.0, 10.0)  # no button held: no effect


def pan(handle, on):
    on["cursor_pos"](handle, 100.0, 100.0)
    on["mouse_button"](handle, glfw.MOUSE_BUTTON_RIGHT, glfw.PRESS, 0)
    for x in range(99, 39, -1):  # 60 events to the left
        on["cursor_pos"](handle, float(x), 100.0)
    on["mouse_button"](handle, glfw.MOUSE_BUTTON_RIGHT, glfw.RELEASE, 0)


def zoom(handle, on):
    on["scroll"](handle, 0.0, 3.0)
    on["scroll"](handle, 0.0, 0.5)  # half steps add up to one
    on["scroll"](handle, 0.0, 0.5)


def drive(window, demo, action):
    on = registered_callbacks(window.handle)
    window.draw()
    before, camera_before = window.read_pixels(), camera_state(demo.camera)
    action(window.handle, on)
    window.draw()
    after, camera_after = window.read_pixels(), camera_state(demo.camera)
    return {
        "registered": all(on[name] is not None for name in CALLBACKS),
        "before": camera_before,
        "after": camera_after,
        "changed pixels": int((before != after).any(axis=2).sum()),
        "mismatches": mismatches(after, camera_after["pos"], camera_after["look_at"], camera_after["up"]),
    }


def resize(window, demo):
    glfw.set_window_size(window.handle, 200, 150)
    for _ in range(200):  # the new size arrives as an event, which calls the callback
        glfw.wait_events_timeout(0.05)
        if (demo.camera.width(), demo.camera.height()) == (200, 150):
            break
    window.draw()
    image = window.read_pixels()
    return {
        "viewport": [int(v) for v in GL.glGetIntegerv(GL.GL_VIEWPORT)],
        "camera size": [demo.camera.width(), demo.camera.height()],
        "window size": list(window.size),
        "picture": list(image.shape),
        "mismatches": mismatches(image, *DEMO_CAMERA),
    }


def loop(window, demo):
    """run() with a per-frame function that turns the camera and stops the loop itself."""
    seen = []

    def on_frame(number):
        seen.append(number)
        if number == 4:
            return False
        demo.camera.rotate(0.1, demo.camera.up())
        return None

    drawn = window.run(on_frame, frames=10)
    # The window's framebuffer is single-sampled; the full-quality frames come from its own multisampled one.
    return {"drawn": drawn, "seen": seen, "samples": [int(GL.glGetIntegerv(GL.GL_SAMPLES)), window.samples]}


ACTIONS = {"orbit": orbit, "pan": pan, "zoom": zoom}


def quality(window, demo):
    """A frame drawn during a drag and one drawn once input has been quiet (on
    a clock of the test's own), with the camera they were drawn from."""
    from tessor.events import QUIET_SECONDS

    now = [100.0]
    window.host.interaction.clock = lambda: now[0]
    on = registered_callbacks(window.handle)
    on["cursor_pos"](window.handle, 100.0, 100.0)
    on["mouse_button"](window.handle, glfw.MOUSE_BUTTON_LEFT, glfw.PRESS, 0)
    on["cursor_pos"](window.handle, 130.0, 110.0)
    window.draw()
    draft = window.read_pixels()
    now[0] += QUIET_SECONDS
    window.draw()
    still = window.read_pixels()
    on["mouse_button"](window.handle, glfw.MOUSE_BUTTON_LEFT, glfw.RELEASE, 0)
    return {"draft": draft, "still": still, "camera": [getattr(demo.camera, name)() for name in ("pos", "look_at", "up")]}



def multisampling():
    """The same picture without and with the default multisampling."""
    pictures = []
    for options in ({"samples": 0}, {}):
        with Window(320, 240, "driver", **options) as window:
            demo = DemoScene(window.engine)
            window.draw()
            pictures.append(window.read_pixels().astype(int))
            del demo
    plain, smooth = pictures
    differs = (plain != smooth).any(axis=2)
    return {"differing pixels": int(differs.sum()), "share": float(differs.mean())}


def main(name):
    if name == "multisampling":
        print(json.dumps(multisampling()))
        return
    # The pixel checks want edges without multisampling; the loop runs with the defaults.
    with Window(320, 240, "driver", **({} if name in ("loop", "quality") else {"samples": 0})) as window:
        demo = DemoScene(window.engine)
        window.control(demo.camera)
        if name in ACTIONS:
            report = drive(window, demo, ACTIONS[name])
        else:
            report = {"resize": resize, "loop": loop, "quality": quality}[name](window, demo)
        del demo
    if name == "quality":  # the window's GLX context is gone now
        from demo_picture import drafts_against_offscreen

        report = drafts_against_offscreen(report)
    print(json.dumps(report))


if __name__ == "__main__":
    main(sys.argv[1])
