"""Items and set-up functions for test_batch, in a module of their own so that
worker processes can import them by name."""

import tspy

from tessor.demo_scene import DemoScene

SPOILED_TINT = (1.0, 0.0, 1.0)


def spoil_then_fail(demo):
    """Changes what no View resets, then fails: a later item in the same worker
    would show the magenta flag if the scene were kept."""
    demo.tint = tspy.Vec3(*SPOILED_TINT)
    raise ValueError("this item cannot be drawn")


def failing_setup(engine):
    raise RuntimeError("no scene today")


def not_a_scene(engine):
    DemoScene(engine)
    return "a string"


def die(demo):
    """Ends its worker process at once, as a crash in a driver would."""
    import os

    os._exit(3)
