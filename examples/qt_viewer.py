"""Shows the demo scene in a Qt window, beside a slider that sets the hue of
the flag's tint.

    python3 examples/qt_viewer.py [--size WIDTHxHEIGHT] [--screenshot PATH]

Drag with the left mouse button to orbit, with the right one to pan; the wheel
zooms. --screenshot PATH writes the first picture shown to a PNG file and
quits.
"""

import argparse
import colorsys
import sys
from typing import List, Optional

from PySide6.QtCore import Qt, QTimer
from PySide6.QtWidgets import QHBoxLayout, QLabel, QSlider, QVBoxLayout, QWidget

import tspy
from tessor.demo_scene import DemoScene
from tessor.qt import EngineWidget, application


class DemoWidget(EngineWidget):
    """The demo scene in an EngineWidget; the mouse moves its camera."""

    demo: Optional[DemoScene] = None

    def setup_scene(self, engine: tspy.Engine) -> tspy.Camera:
        self.demo = DemoScene(engine)
        return self.demo.camera

    def release_scene(self) -> None:
        self.demo = None

    def set_tint_hue(self, degrees: int) -> None:
        if self.demo is not None:
            self.demo.tint = tspy.Vec3(*tint_for_hue(degrees))
            self.update()  # draw again with the new tint


def tint_for_hue(degrees: int) -> "tuple[float, float, float]":
    red, green, blue = colorsys.hsv_to_rgb(degrees / 360.0, 0.8, 0.95)
    return red, green, blue


class ViewerWindow(QWidget):
    def __init__(self, width: int, height: int) -> None:
        super().__init__()
        self.setWindowTitle("Tessor in Qt")
        self.viewer = DemoWidget()
        self.viewer.setMinimumSize(160, 120)
        self.slider = QSlider(Qt.Orientation.Vertical)
        self.slider.setRange(0, 359)
        self.slider.valueChanged.connect(self.viewer.set_tint_hue)
        controls = QVBoxLayout()
        controls.addWidget(QLabel("Tint"))
        controls.addWidget(self.slider)
        layout = QHBoxLayout(self)
        layout.addWidget(self.viewer, stretch=1)
        layout.addLayout(controls)
        self.viewer.resize(width, height)
        self.resize(width + 80, height + 20)


def main(argv: Optional[List[str]] = None) -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--size", default="800x600", help="WIDTHxHEIGHT of the 3D view")
    parser.add_argument("--screenshot", default=None, help="write the first picture to this PNG file and quit")
    args = parser.parse_args(argv)
    width, height = (int(part) for part in args.size.lower().split("x"))
    app = application(sys.argv[:1])
    window = ViewerWindow(width, height)
    window.show()
    if args.screenshot:
        def save() -> None:
            window.viewer.grabFramebuffer().save(args.screenshot)
            window.close()

        QTimer.singleShot(0, save)
    app.exec()


if __name__ == "__main__":
    main()
