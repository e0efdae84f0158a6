"""Run by test_offscreen: renders with a tessor.Offscreen and ends the
interpreter with the renderer still open (never closed, and its scene still
referenced from outside); prints the shape of the picture. The interpreter's
exit must not crash."""

import tspy

import tessor

renderer = None
kept = None


def main():
    # Module globals: they live until the interpreter tears them down at exit.
    global renderer, kept
    renderer = tessor.Offscreen(32, 32)
    renderer.scene.add_object(tspy.BuiltinObjects.sphere(tspy.Vec3(0, 0, 1), 0.5, tspy.Vec3(1, 1, 1), 2))
    kept = renderer.scene
    print(renderer.render().shape)


if __name__ == "__main__":
    main()
