"""Run by test_weighted_transparency on an X display (Qt's xcb platform): draws
the weighted transparency scene in a tessor.qt.EngineWidget (which draws into
a framebuffer object of Qt's) with the samples asked for and saves the picture
the widget shows.

    python3 weighted_widget.py SAMPLES PICTURE.npy
"""

import sys

import numpy as np
import tspy
from PySide6.QtGui import QImage

from tessor.qt import EngineWidget, application
from weighted_scene import BACKGROUND, BLENDED, HEIGHT, HIDDEN, WIDTH, fill_scene, make_program

kept = []


def setup(engine):
    frame, scene = tspy.Frame(), tspy.Scene()
    frame.add_scene(scene)
    frame.set_background_color(tspy.Vec3(*BACKGROUND))
    engine.add_frame(frame)
    program = make_program()
    fill_scene(scene, program, BLENDED + [HIDDEN])
    kept.append(program)


def main(samples, path):
    app = application()
    widget = EngineWidget(setup, samples=samples)
    widget.setFixedSize(WIDTH, HEIGHT)
    widget.show()
    for _ in range(20):
        app.processEvents()
    image = widget.grabFramebuffer().convertToFormat(QImage.Format.Format_RGBA8888)
    rows = np.frombuffer(image.constBits(), dtype=np.uint8).reshape(image.height(), image.bytesPerLine())
    np.save(path, rows[:, :image.width() * 4].reshape(image.height(), image.width(), 4).copy())
    widget.close()
    for _ in range(5):
        app.processEvents()


if __name__ == "__main__":
    main(int(sys.argv[1]), sys.argv[2])
