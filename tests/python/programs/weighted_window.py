"""Run by test_weighted_transparency on an X display: draws the weighted
transparency scene in a tessor.window.Window with the samples asked for and
saves the picture the window shows.

    python3 weighted_window.py SAMPLES PICTURE.npy
"""

import sys

import numpy as np
import tspy

from tessor.window import Window
from weighted_scene import BACKGROUND, BLENDED, HEIGHT, HIDDEN, WIDTH, fill_scene, make_program


def main(samples, path):
    with Window(WIDTH, HEIGHT, "weighted", samples=samples) as window:
        frame, scene = tspy.Frame(), tspy.Scene()
        frame.add_scene(scene)
        frame.set_background_color(tspy.Vec3(*BACKGROUND))
        window.engine.add_frame(frame)
        program = make_program()
        fill_scene(scene, program, BLENDED + [HIDDEN])
        window.draw()
        np.save(path, window.read_pixels())
        del scene, frame, program


if __name__ == "__main__":
    main(int(sys.argv[1]), sys.argv[2])
