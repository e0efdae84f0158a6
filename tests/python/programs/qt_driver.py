"""Run by test_qt on an X display (Qt's xcb platform): opens the Qt example's
window on the demo scene, acts on it the way a user does (mouse events sent
through Qt's event system, the slider moved, the window resized) and prints
what happened as JSON.

    python3 qt_driver.py show|orbit|pan|zoom|resize|slider|quality PICTURE.png
"""

import json
import sys

import numpy as np
from OpenGL import GL
from PySide6.QtCore import QEvent, QPoint, QPointF, Qt
from PySide6.QtGui import QImage, QMouseEvent, QWheelEvent
from PySide6.QtWidgets import QApplication

from qt_viewer import ViewerWindow, tint_for_hue
from render_helpers import camera_state, mvp, project, rgb8
import tessor.demo_scene as demo_scene

app = QApplication(sys.argv[:1])


def settle():
    for _ in range(20):
        app.processEvents()


def picture(widget):
    """What the widget shows (grabFramebuffer paints it afresh), RGBA, top row first."""
    image = widget.grabFramebuffer().convertToFormat(QImage.Format.Format_RGBA8888)
    rows = np.frombuffer(image.constBits(), dtype=np.uint8).reshape(image.height(), image.bytesPerLine())
    return rows[:, :image.width() * 4].reshape(image.height(), image.width(), 4).copy()


def mouse(widget, kind, x, y, button, buttons):
    point = QPointF(x, y)
    event = QMouseEvent(kind, point, widget.mapToGlobal(point), button, buttons, Qt.KeyboardModifier.NoModifier)
    QApplication.sendEvent(widget, event)


def drag(widget, button, path):
    mouse(widget, QEvent.Type.MouseButtonPress, *path[0], button, button)
    for x, y in path[1:]:
        mouse(widget, QEvent.Type.MouseMove, x, y, Qt.MouseButton.NoButton, button)
    mouse(widget, QEvent.Type.MouseButtonRelease, *path[-1], button, Qt.MouseButton.NoButton)


def wheel(widget, notches_in_eighths):
    for delta in notches_in_eighths:
        event = QWheelEvent(QPointF(50, 50), widget.mapToGlobal(QPointF(50, 50)), QPoint(0, 0), QPoint(0, delta),
                            Qt.MouseButton.NoButton, Qt.KeyboardModifier.NoModifier, Qt.ScrollPhase.NoScrollPhase,
                            False)
        QApplication.sendEvent(widget, event)


GESTURES = {
    # 300 px to the right in 30 events, then a move with no button held (no effect).
    "orbit": lambda w: (drag(w, Qt.MouseButton.LeftButton, [(100, 100)] + [(x, 100) for x in range(110, 410, 10)]),
                        mouse(w, QEvent.Type.MouseMove, 10, 10, Qt.MouseButton.NoButton, Qt.MouseButton.NoButton)),
    "pan": lambda w: drag(w, Qt.MouseButton.RightButton, [(100, 100)] + [(x, 100) for x in range(99, 39, -1)]),
    # 30 notches, then two half notches that add up to one.
    "zoom": lambda w: wheel(w, [3 * 120, 60, 60]),
}


def flag_centre(width, height, camera):
    state = camera_state(camera)
    matrix = mvp(state["pos"], state["look_at"], state["up"], width, height)
    x, y = (int(np.floor(c)) for c in project(matrix, tuple(np.mean(demo_scene.FLAG, axis=0)), width, height))
    return height - 1 - y, x  # row from the top, column


def main(action, path):
    window = ViewerWindow(320, 240)
    window.show()
    settle()
    viewer = window.viewer
    camera = viewer.demo.camera
    before, camera_before = picture(viewer), camera_state(camera)
    viewer.makeCurrent()
    # Qt's framebuffer object is single-sampled; the widget's own is multisampled.
    report = {"samples": [int(GL.glGetIntegerv(GL.GL_SAMPLES)), viewer._framebuffer.samples]}
    viewer.doneCurrent()
    if action in GESTURES:
        GESTURES[action](viewer)
        settle()
        after = picture(viewer)
        camera_after = camera_state(camera)
        report.update({"before": camera_before, "after": camera_after,
                       "changed pixels": int((before != after).any(axis=2).sum())})
    elif action == "resize":
        old = (viewer.width(), viewer.height())
        window.resize(window.width() + 120, window.height() + 60)
        settle()
        after = picture(viewer)
        report.update({"grew": [viewer.width() - old[0], viewer.height() - old[1]],
                       "camera size": [camera.width(), camera.height()],
                       "widget size": [viewer.width(), viewer.height()]})
    elif action == "quality":
        from tessor.events import QUIET_SECONDS

        now = [100.0]
        viewer.host.interaction.clock = lambda: now[0]
        mouse(viewer, QEvent.Type.MouseButtonPress, 100, 100, Qt.MouseButton.LeftButton, Qt.MouseButton.LeftButton)
        mouse(viewer, QEvent.Type.MouseMove, 130, 110, Qt.MouseButton.NoButton, Qt.MouseButton.LeftButton)
        draft = picture(viewer)
        now[0] += QUIET_SECONDS
        after = picture(viewer)
        mouse(viewer, QEvent.Type.MouseButtonRelease, 130, 110, Qt.MouseButton.LeftButton, Qt.MouseButton.NoButton)
        views = {"draft": draft, "still": after,
                 "camera": [getattr(camera, name)() for name in ("pos", "look_at", "up")]}
    elif action == "slider":
        row, column = flag_centre(viewer.width(), viewer.height(), camera)
        window.slider.setValue(200)
        settle()
        after = picture(viewer)
        report.update({"flag before": before[row, column, :3].tolist(), "flag after": after[row, column, :3].tolist(),
                       "tint": list(rgb8(tint_for_hue(200))), "changed pixels": int((before != after).any(axis=2).sum())})
    else:
        after = before
        report.update({"widget size": [viewer.width(), viewer.height()],
                       "camera size": [camera.width(), camera.height()]})
    report["picture"] = list(after.shape)
    from tessor.readback import save_png
    save_png(after, path)
    window.close()
    settle()
    if action == "quality":
        report.update(drafts_against_offscreen(views))
    print(json.dumps(report))


def drafts_against_offscreen(views):
    """The comparison with no Qt context current."""
    from PySide6.QtGui import QOpenGLContext

    from demo_picture import drafts_against_offscreen as compare

    current = QOpenGLContext.currentContext()
    if current is not None:
        current.doneCurrent()
    return compare(views)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
