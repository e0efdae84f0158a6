"""Draws the demo scene headless and saves it as a PNG: the picture that
test_window_glfw and test_qt hold the windows' pictures against. Prints nothing.

    python3 headless_demo.py WIDTH HEIGHT PATH
"""

import sys

import tspy
from tessor import HeadlessContext
from tessor.demo_scene import DemoScene
from tessor.readback import read_pixels, save_png


def main(width, height, path):
    context = HeadlessContext(width, height)
    demo = DemoScene(tspy.Engine())
    demo.resize(width, height)
    demo.draw()
    save_png(read_pixels(), path)
    del demo, context


if __name__ == "__main__":
    main(int(sys.argv[1]), int(sys.argv[2]), sys.argv[3])
