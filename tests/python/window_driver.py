"""Run by test_window_glfw on an X display: opens the windowed example, feeds it
input through the callbacks it registered with glfw (calling them as glfw does
when the X server reports input), and prints what happened as JSON.

    python3 window_driver.py orbit|pan|zoom|resize
"""

import json
import sys

import glfw
from OpenGL import GL

from demo_checks import DEMO_CAMERA, mismatches
from window_glfw import Viewer

CALLBACKS = ["mouse_button", "cursor_pos", "scroll", "framebuffer_size"]


def registered_callbacks(window):
    """The callbacks glfw holds for the window (each setter returns the previous one)."""
    found = {}
    for name in CALLBACKS:
        setter = getattr(glfw, "set_" + name + "_callback")
        found[name] = setter(window, None)
        setter(window, found[name])
    return found


def camera_state(camera):
    return {name: [getattr(camera, name)().x, getattr(camera, name)().y, getattr(camera, name)().z]
            for name in ("pos", "look_at", "up")}


def orbit(window, on):
    on["cursor_pos"](window, 100.0, 100.0)
    on["mouse_button"](window, glfw.MOUSE_BUTTON_LEFT, glfw.PRESS, 0)
    for x in range(110, 410, 10):  # 300 px to the right in 30 events
        on["cursor_pos"](window, float(x), 100.0)
    on["mouse_button"](window, glfw.MOUSE_BUTTON_LEFT, glfw.RELEASE, 0)
    on["cursor_pos"](window, 10.0, 10.0)  # no button held: no effect


def pan(window, on):
    on["cursor_pos"](window, 100.0, 100.0)
    on["mouse_button"](window, glfw.MOUSE_BUTTON_RIGHT, glfw.PRESS, 0)
    for x in range(101, 401):  # 300 events
        on["cursor_pos"](window, float(x), 100.0)
    on["mouse_button"](window, glfw.MOUSE_BUTTON_RIGHT, glfw.RELEASE, 0)


def zoom(window, on):
    on["scroll"](window, 0.0, 30.0)
    on["scroll"](window, 0.0, 0.5)  # half steps add up to one
    on["scroll"](window, 0.0, 0.5)


def drive(viewer, action):
    on = registered_callbacks(viewer.window)
    viewer.draw()
    before, camera_before = viewer.read_pixels(), camera_state(viewer.camera)
    action(viewer.window, on)
    viewer.draw()
    after, camera_after = viewer.read_pixels(), camera_state(viewer.camera)
    return {
        "registered": all(on[name] is not None for name in CALLBACKS),
        "before": camera_before,
        "after": camera_after,
        "changed pixels": int((before != after).any(axis=2).sum()),
        "mismatches": mismatches(after, camera_after["pos"], camera_after["look_at"], camera_after["up"]),
    }


def resize(viewer):
    glfw.set_window_size(viewer.window, 200, 150)
    for _ in range(200):  # the new size arrives as an event, which calls the callback
        glfw.wait_events_timeout(0.05)
        if (viewer.camera.width(), viewer.camera.height()) == (200, 150):
            break
    viewer.draw()
    image = viewer.read_pixels()
    return {
        "viewport": [int(v) for v in GL.glGetIntegerv(GL.GL_VIEWPORT)],
        "camera size": [viewer.camera.width(), viewer.camera.height()],
        "picture": list(image.shape),
        "mismatches": mismatches(image, *DEMO_CAMERA),
    }


def main(name):
    viewer = Viewer(320, 240)
    try:
        report = resize(viewer) if name == "resize" else drive(viewer, {"orbit": orbit, "pan": pan,
                                                                        "zoom": zoom}[name])
    finally:
        viewer.close()
    print(json.dumps(report))


if __name__ == "__main__":
    main(sys.argv[1])
