"""Run by test_docs on an X display: runs the README's glfw wiring (a program
that makes its window, its scene and its camera, then registers the mouse
callbacks), then plays glfw's part by calling the callbacks it registered: a
left drag, then one wheel step. Prints three booleans: the drag moved the
camera, the camera kept its distance from the point it looks at, and the wheel
brought it closer.

    python3 glfw_wiring.py DOCUMENT LABEL
"""

import sys

import glfw

from docs_snippets import snippet


def registered(window, name):
    """The callback the program registered with glfw (each setter returns the previous one)."""
    setter = getattr(glfw, "set_" + name + "_callback")
    callback = setter(window, None)
    setter(window, callback)
    return callback


def position(scene):
    p = scene.get_camera().pos()
    return round(p.x, 3), round(p.y, 3), round(p.z, 3)


def distance(p):
    """From the point looked at."""
    return (p[0] ** 2 + p[1] ** 2 + (p[2] - 1) ** 2) ** 0.5


def main(document, label):
    program = {}
    exec(compile(snippet(document, label), f"{document}[{label}]", "exec"), program)
    window, scene = program["window"], program["scene"]

    start = position(scene)
    glfw.set_cursor_pos(window, 100, 100)
    registered(window, "mouse_button")(window, glfw.MOUSE_BUTTON_LEFT, glfw.PRESS, 0)
    for x in range(110, 210, 10):
        registered(window, "cursor_pos")(window, float(x), 100.0)
    registered(window, "mouse_button")(window, glfw.MOUSE_BUTTON_LEFT, glfw.RELEASE, 0)
    orbited = position(scene)
    registered(window, "scroll")(window, 0.0, 1.0)
    zoomed = position(scene)
    print(start != orbited, abs(distance(orbited) - distance(start)) < 1e-2, distance(zoomed) < distance(orbited))
    glfw.terminate()


if __name__ == "__main__":
    main(*sys.argv[1:])
