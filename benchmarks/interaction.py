"""Interaction benchmark: one step of a drag over the demo scene, as the views
take it while the camera moves (the event, the draft picture without
multisampling, and for the notebook view jupyter_rfb's JPEG encoding of it),
beside a full-quality `Offscreen.render()` of the same scene (4 samples), all
in one process, taken in turns. With a display (DISPLAY set, Xvfb will do)
the glfw window's drag step is timed too.

    python3 benchmarks/interaction.py [--size 640x480] [--rounds R] [--build-dir DIR]

Builds what it runs first (Release, in build/bench unless --build-dir says
otherwise), then prints the median of R steps of each and their ratio to the
full-quality render.
"""

import argparse
import os
import sys

from bench_common import BUILD, ROOT, build, interleaved_medians


class Drag:
    """Pointer moves back and forth along a line, the left button held."""

    def __init__(self, send):
        self.send, self.x, self.step = send, 200, 4
        send("down", self.x, 200)

    def move(self):
        if not 100 <= self.x + self.step <= 500:
            self.step = -self.step
        self.x += self.step
        self.send("move", self.x, 200)


def notebook_drag(view):
    from jupyter_rfb._utils import array2compressed

    def send(kind, x, y):
        view.handle_event({"type": "pointer_" + kind, "x": x, "y": y, "button": 1,
                           "buttons": (1,) if kind != "up" else (), "modifiers": (), "timestamp": 0})

    drag = Drag(send)

    def step():
        drag.move()
        return array2compressed(view.get_frame(), view.quality)

    return step


def window_drag(window):
    import glfw

    on = {name: getattr(glfw, "set_" + name + "_callback")(window.handle, None)
          for name in ("cursor_pos", "mouse_button")}
    for name, callback in on.items():
        getattr(glfw, "set_" + name + "_callback")(window.handle, callback)

    def send(kind, x, y):
        on["cursor_pos"](window.handle, float(x), float(y))
        if kind == "down":
            on["mouse_button"](window.handle, glfw.MOUSE_BUTTON_LEFT, glfw.PRESS, 0)

    drag = Drag(send)

    def step():
        from tessor import read_pixels

        drag.move()
        window.draw()
        return read_pixels(1, 1)  # waits for the picture to be drawn

    return step


def measure(width, height, rounds):
    os.environ.setdefault("PYOPENGL_PLATFORM", "egl")
    sys.path.insert(0, ROOT)
    import tspy
    from tessor import Offscreen
    from tessor.demo_scene import DemoScene
    from tessor.notebook import EngineView

    print(f"tspy from {os.path.dirname(tspy.__file__)}")
    # EGL and GLX will not make a context current over one of the other's:
    # every call makes its own current and lets go of it after.
    window = None
    if os.environ.get("DISPLAY"):
        import glfw

        from tessor.window import Window

        window = Window(width, height, "interaction", visible=False, vsync=False)
        window_scene = DemoScene(window.engine)
        window.control(window_scene.camera)
        glfw.make_context_current(None)
    view = EngineView(DemoScene, width, height)
    renderer = Offscreen(width, height)
    scene = DemoScene(renderer.engine, renderer.frame, renderer.scene)

    def in_context(context, call):
        def run():
            context.make_current()
            try:
                return call()
            finally:
                context.release_current()
        return run

    calls = {"Offscreen.render(), 4 samples": in_context(renderer.context, renderer.render),
             "EngineView drag step (event, draft, JPEG)": in_context(view.renderer.context, notebook_drag(view))}
    if window is not None:
        step = window_drag(window)

        def window_step():
            window.make_current()
            try:
                return step()
            finally:
                glfw.make_context_current(None)
        calls["Window drag step (event, draft)"] = window_step
    try:
        medians = interleaved_medians(calls, rounds, lambda: None)
        assert view.renderer.host.draft, "the view must have drawn drafts"
    finally:
        view.close()
        renderer.context.make_current()
        del scene
        renderer.close()
        if window is not None:
            window.make_current()
            del window_scene
            window.close()
    return medians


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--size", default="640x480")
    parser.add_argument("--rounds", type=int, default=21)
    parser.add_argument("--build-dir", default=BUILD)
    args = parser.parse_args()
    width, height = (int(n) for n in args.size.split("x"))
    build(build_dir=args.build_dir)
    medians = measure(width, height, args.rounds)

    baseline = medians["Offscreen.render(), 4 samples"]
    print(f"The demo scene at {width}x{height}, median of {args.rounds} rounds, taken in turns")
    print(f"{'path':<48}{'ms':>10}{'x render':>10}")
    for name, seconds in medians.items():
        print(f"{name:<48}{seconds * 1000.0:>10.2f}{seconds / baseline:>10.2f}")


if __name__ == "__main__":
    main()
