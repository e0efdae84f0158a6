"""Run by test_show: tessor.show in a child interpreter.

    python3 show_driver.py window MESH SCREENSHOT   (on a display)
    python3 show_driver.py object                   (no display)
    python3 show_driver.py no-pillow                (no display, Pillow hidden)

`window` lets the real window run three frames instead of until it is closed,
writing the last to SCREENSHOT, and prints what the window had: a mouse
controller, its size, and what show returned. `object` shows a tspy.Object made
with an Offscreen current and prints the PNG file's path and whether that
Offscreen's context is current again. `no-pillow` prints the error's type and
message. Each prints JSON on its last line.
"""

import json
import sys

from hiding import hide_modules


def window(mesh, screenshot):
    import tessor
    from tessor.window import Window

    seen = {}
    run = Window.run

    def three_frames(self, *args, **kwargs):
        seen.update(controller=self.controller is not None, size=list(self.size), arguments=[args, kwargs])
        return run(self, frames=3, screenshot=screenshot)

    Window.run = three_frames
    seen["returned"] = tessor.show(mesh, size=(160, 120), title="A mesh")
    print(json.dumps(seen))


def shown_object():
    import tspy

    import tessor

    with tessor.Offscreen(8, 8) as made_here:
        sphere = tspy.BuiltinObjects.sphere(tspy.Vec3(0, 0, 0), 1.0, tspy.Vec3(1.0, 0.0, 0.0), 4)
        path = tessor.show(sphere, size=(160, 120))
        print(json.dumps({"path": path, "current": made_here.context.is_current()}))


def no_pillow():
    hide_modules("PIL")
    import numpy as np

    import tessor

    try:
        tessor.show(np.zeros((4, 3)))
    except RuntimeError as error:
        print(json.dumps([type(error).__name__, str(error)]))


if __name__ == "__main__":
    {"window": window, "object": shown_object, "no-pillow": no_pillow}[sys.argv[1]](*sys.argv[2:])
