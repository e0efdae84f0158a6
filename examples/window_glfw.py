"""Draws the demo scene in a window of its own, with glfw, every frame.

    python3 examples/window_glfw.py [--size WIDTHxHEIGHT] [--frames N] [--screenshot PATH]

Drag with the left mouse button to orbit around the point the camera looks at,
with the right button to pan, and turn the wheel to move closer or farther.
--frames N stops after N frames (otherwise the window stays until closed);
--screenshot PATH writes the last frame drawn to a PNG file.
"""

import argparse
import gc
import os
import sys
from typing import Any, List, Optional, Tuple

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
sys.path.insert(0, HERE)

import glfw  # noqa: E402
import numpy as np  # noqa: E402
import numpy.typing as npt  # noqa: E402


class Viewer:
    """One window with a GL 4.5 core context, the engine drawing the demo scene,
    and the window's input forwarded to a mouse camera controller."""

    def __init__(self, width: int, height: int, title: str = "Tessor") -> None:
        if not glfw.init():
            raise RuntimeError("glfw could not be initialised (is there a display?)")
        glfw.window_hint(glfw.CONTEXT_VERSION_MAJOR, 4)
        glfw.window_hint(glfw.CONTEXT_VERSION_MINOR, 5)
        glfw.window_hint(glfw.OPENGL_PROFILE, glfw.OPENGL_CORE_PROFILE)
        glfw.window_hint(glfw.OPENGL_FORWARD_COMPAT, True)
        self.window = glfw.create_window(width, height, title, None, None)
        if not self.window:
            glfw.terminate()
            raise RuntimeError("no window with an OpenGL 4.5 core context could be made")
        glfw.make_context_current(self.window)

        # The engine loads the GL entry points of the context current now.
        import tspy
        from tessor.demo_scene import DemoScene

        self.engine = tspy.Engine()
        self.demo = DemoScene(self.engine)
        self.camera = self.demo.scene.get_camera()
        self.controller = tspy.UserMouseCamera(self.camera)
        self.engine.resize(*glfw.get_framebuffer_size(self.window))

        # glfw reports no position with a button event: the press happens where
        # the cursor was last reported.
        x, y = glfw.get_cursor_pos(self.window)
        self.cursor: Tuple[int, int] = (int(x), int(y))
        self.scroll_rest = 0.0
        glfw.set_framebuffer_size_callback(self.window, self.on_framebuffer_size)
        glfw.set_mouse_button_callback(self.window, self.on_mouse_button)
        glfw.set_cursor_pos_callback(self.window, self.on_cursor_pos)
        glfw.set_scroll_callback(self.window, self.on_scroll)

    # -- glfw callbacks

    def on_framebuffer_size(self, window: Any, width: int, height: int) -> None:
        if width > 0 and height > 0:  # a minimised window reports 0 × 0
            self.engine.resize(width, height)

    def on_mouse_button(self, window: Any, button: int, action: int, mods: int) -> None:
        if button not in (glfw.MOUSE_BUTTON_LEFT, glfw.MOUSE_BUTTON_RIGHT) or action == glfw.REPEAT:
            return
        self.controller.process_mouse_press(self.cursor[0], self.cursor[1], button == glfw.MOUSE_BUTTON_LEFT,
                                            action == glfw.PRESS)

    def on_cursor_pos(self, window: Any, x: float, y: float) -> None:
        self.cursor = (int(x), int(y))
        self.controller.process_cursore_movement(*self.cursor)

    def on_scroll(self, window: Any, x_offset: float, y_offset: float) -> None:
        # Touchpads scroll in fractions of a step: keep the rest for the next event.
        self.scroll_rest += y_offset
        steps = int(self.scroll_rest)
        if steps:
            self.scroll_rest -= steps
            self.controller.process_wheel(steps)

    # -- drawing

    def draw(self) -> None:
        self.engine.redraw()

    def read_pixels(self) -> npt.NDArray[np.uint8]:
        """The picture just drawn (before the swap), RGB with the top row first."""
        from OpenGL import GL

        width, height = glfw.get_framebuffer_size(self.window)
        GL.glPixelStorei(GL.GL_PACK_ALIGNMENT, 1)
        data = GL.glReadPixels(0, 0, width, height, GL.GL_RGB, GL.GL_UNSIGNED_BYTE)
        return np.flipud(np.frombuffer(data, dtype=np.uint8).reshape(height, width, 3)).copy()

    def run(self, frames: Optional[int] = None, screenshot: Optional[str] = None) -> int:
        """Draws until the window is closed, or for `frames` frames; returns the frame count."""
        drawn = 0
        last: Optional[npt.NDArray[np.uint8]] = None
        while not glfw.window_should_close(self.window) and (frames is None or drawn < frames):
            glfw.poll_events()
            self.draw()
            if screenshot and frames is not None and drawn == frames - 1:
                last = self.read_pixels()
            glfw.swap_buffers(self.window)
            drawn += 1
        if screenshot:
            if last is None:  # closed early: draw once more for the picture
                self.draw()
                last = self.read_pixels()
            from PIL import Image

            Image.fromarray(last, "RGB").save(screenshot)
        return drawn

    def close(self) -> None:
        # The engine's GL objects must go while their context is still current.
        del self.controller, self.camera, self.demo, self.engine
        gc.collect()  # the demo's callback refers back to the demo
        glfw.destroy_window(self.window)
        glfw.terminate()


def main(argv: Optional[List[str]] = None) -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--size", default="800x600", help="WIDTHxHEIGHT of the window")
    parser.add_argument("--frames", type=int, default=None, help="stop after this many frames")
    parser.add_argument("--screenshot", default=None, help="write the last frame to this PNG file")
    args = parser.parse_args(argv)
    width, height = (int(part) for part in args.size.lower().split("x"))
    viewer = Viewer(width, height)
    try:
        drawn = viewer.run(args.frames, args.screenshot)
    finally:
        viewer.close()
    print(f"{drawn} frames")
    if args.screenshot:
        print(os.path.abspath(args.screenshot))


if __name__ == "__main__":
    main()
