"""Draws the demo scene in a window of its own, with glfw, every frame.

    python3 examples/window_glfw.py [--size WIDTHxHEIGHT] [--frames N] [--screenshot PATH]

Drag with the left mouse button to orbit around the point the camera looks at,
with the right button to pan, and turn the wheel to move closer or farther.
--frames N stops after N frames (otherwise the window stays until closed);
--screenshot PATH writes the last frame drawn to a PNG file.
"""

import argparse
import os
from typing import List, Optional

from tessor.demo_scene import DemoScene
from tessor.window import Window


def main(argv: Optional[List[str]] = None) -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--size", default="800x600", help="WIDTHxHEIGHT of the window")
    parser.add_argument("--frames", type=int, default=None, help="stop after this many frames")
    parser.add_argument("--screenshot", default=None, help="write the last frame to this PNG file")
    args = parser.parse_args(argv)
    width, height = (int(part) for part in args.size.lower().split("x"))
    with Window(width, height, "Tessor") as window:
        demo = DemoScene(window.engine)
        window.control(demo.camera)
        drawn = window.run(frames=args.frames, screenshot=args.screenshot)
        del demo  # its GL objects go while the window's context is current
    print(f"{drawn} frames")
    if args.screenshot:
        print(os.path.abspath(args.screenshot))


if __name__ == "__main__":
    main()
