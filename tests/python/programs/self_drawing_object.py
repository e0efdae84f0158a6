"""Run by test_object: an object whose uniforms callback draws the object
itself, drawn once; prints "RecursionError" when the endless recursion ends in
that exception (and the interpreter dies if it ends in a crash)."""

import os

os.environ["PYOPENGL_PLATFORM"] = "egl"


def main():
    from tessor import HeadlessContext

    context = HeadlessContext(8, 8)  # noqa: F841  (current until the end)
    import tspy

    engine = tspy.Engine()  # noqa: F841  (loads GL)
    obj = tspy.Object(tspy.Buffer([tspy.Vec3(0, 0, 0)]))
    obj.set_uniforms_callback(lambda prog: obj.draw())
    try:
        obj.draw()
    except RecursionError:
        print("RecursionError")


if __name__ == "__main__":
    main()
