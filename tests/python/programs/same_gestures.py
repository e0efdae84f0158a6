"""Run by test_events on an X display: the same gestures (a left drag, a move
with no button held, a right drag, wheel notches and two half notches) reach
the demo camera through the toolkit's own events of each view: the glfw
callbacks the window registered (called as glfw calls them), Qt mouse and
wheel events sent to the widget, and the dicts jupyter_rfb hands the
notebook view. Prints each view's camera after each gesture as JSON.

    python3 same_gestures.py
"""

import json

import glfw
from PySide6.QtCore import QEvent, QPoint, QPointF, Qt
from PySide6.QtGui import QMouseEvent, QWheelEvent

from render_helpers import camera_state
from tessor.demo_scene import DemoScene

# Positions in logical pixels from the top-left corner; wheel turns in notches.
GESTURES = {
    "orbit": [("down", 100, 100, "left")] + [("move", x, 100, None) for x in range(110, 410, 10)]
             + [("up", 400, 100, "left"), ("move", 10, 10, None)],
    "pan": [("down", 100, 100, "right")] + [("move", x, 100, None) for x in range(99, 39, -1)]
           + [("up", 40, 100, "right")],
    "zoom": [("wheel", 3), ("wheel", 0.5), ("wheel", 0.5)],
}


def through_window():
    from tessor.window import Window

    buttons = {"left": glfw.MOUSE_BUTTON_LEFT, "right": glfw.MOUSE_BUTTON_RIGHT}
    states = []
    with Window(320, 240, "gestures", visible=False) as window:
        demo = DemoScene(window.engine)
        window.control(demo.camera)
        handle = window.handle
        on = {}
        for name in ("mouse_button", "cursor_pos", "scroll"):
            setter = getattr(glfw, "set_" + name + "_callback")
            on[name] = setter(handle, None)
            setter(handle, on[name])
        for gesture in GESTURES.values():
            for kind, *rest in gesture:
                if kind == "wheel":
                    on["scroll"](handle, 0.0, float(rest[0]))
                elif kind == "move":
                    on["cursor_pos"](handle, float(rest[0]), float(rest[1]))
                else:  # glfw gives a press no position: the cursor moved there first
                    on["cursor_pos"](handle, float(rest[0]), float(rest[1]))
                    on["mouse_button"](handle, buttons[rest[2]], glfw.PRESS if kind == "down" else glfw.RELEASE, 0)
            states.append(camera_state(demo.camera))
        del demo
    return states


def through_qt():
    from tessor.qt import EngineWidget, application

    app = application([])
    kept = {}

    def setup(engine):
        kept["demo"] = DemoScene(engine)
        return kept["demo"].camera

    widget = EngineWidget(setup)
    widget.resize(320, 240)
    widget.show()
    for _ in range(20):
        app.processEvents()
    buttons = {"left": Qt.MouseButton.LeftButton, "right": Qt.MouseButton.RightButton}
    types = {"down": QEvent.Type.MouseButtonPress, "up": QEvent.Type.MouseButtonRelease,
             "move": QEvent.Type.MouseMove}
    held = Qt.MouseButton.NoButton
    states = []
    for gesture in GESTURES.values():
        for kind, *rest in gesture:
            if kind == "wheel":
                event = QWheelEvent(QPointF(50, 50), widget.mapToGlobal(QPointF(50, 50)), QPoint(0, 0),
                                    QPoint(0, round(rest[0] * 120)), Qt.MouseButton.NoButton,
                                    Qt.KeyboardModifier.NoModifier, Qt.ScrollPhase.NoScrollPhase, False)
            else:
                x, y, button = rest
                button = buttons.get(button, Qt.MouseButton.NoButton)
                held = button if kind == "down" else Qt.MouseButton.NoButton if kind == "up" else held
                point = QPointF(x, y)
                event = QMouseEvent(types[kind], point, widget.mapToGlobal(point), button, held,
                                    Qt.KeyboardModifier.NoModifier)
            app.sendEvent(widget, event)
        states.append(camera_state(kept["demo"].camera))
    widget.close()
    widget.deleteLater()
    for _ in range(20):
        app.processEvents()
    return states


def through_notebook():
    from tessor.notebook import EngineView

    view = EngineView(DemoScene, 320, 240)
    numbers = {"left": 1, "right": 2, None: 0}
    held = ()
    states = []
    for gesture in GESTURES.values():
        for kind, *rest in gesture:
            if kind == "wheel":
                view.handle_event({"type": "wheel", "x": 50, "y": 50, "dx": 0, "dy": -100.0 * rest[0],
                                   "buttons": (), "modifiers": ()})
            else:
                x, y, button = rest
                held = (numbers[button],) if kind == "down" else () if kind == "up" else held
                view.handle_event({"type": "pointer_" + kind, "x": x, "y": y, "button": numbers[button],
                                   "buttons": held, "modifiers": ()})
        states.append(camera_state(view.camera))
    view.close()
    return states


def main():
    report = {"notebook": through_notebook(), "window": through_window(), "qt": through_qt()}
    print(json.dumps(report))


if __name__ == "__main__":
    main()
