"""One small vocabulary of input events for every view of the engine, and one
adapter that turns them into camera moves.

The glfw window (`tessor.window`), the Qt widget (`tessor.qt`) and the
notebook view (`tessor.notebook`) each translate their toolkit's events into
these and hand them to a `CameraControl`, so the same drag or wheel turn moves
the camera the same way in all three:

- `PointerEvent`: a button pressed or released, or the pointer moved, at a
  position in logical pixels from the top-left corner of the view.
- `WheelEvent`: wheel steps, one per notch of a common mouse wheel (fractions
  from touchpads and fine wheels); positive turns the wheel away from the
  user, which brings the camera closer to the point it looks at.
- `KeyEvent`: a key pressed or released, named as browsers name keys
  ("Escape", "ArrowLeft", "a").
- `ResizeEvent`: the view's size in logical pixels and its pixel ratio (how
  many pixels of the picture make one logical pixel).
"""

import math
from dataclasses import dataclass
from typing import Callable, Optional, Set, Tuple, Union

import tspy

__all__ = ["BUTTONS", "CameraControl", "Event", "KeyEvent", "PointerEvent", "ResizeEvent", "WheelEvent"]

# The buttons the vocabulary knows; the camera follows the first two.
BUTTONS = ("left", "right", "middle")


@dataclass(frozen=True)
class PointerEvent:
    """`kind` is "down", "up" or "move"; `button` the button pressed or
    released ("left", "right", "middle"; None for a move or another button)."""

    kind: str
    x: float
    y: float
    button: Optional[str] = None


@dataclass(frozen=True)
class WheelEvent:
    """`steps` notches, positive away from the user (closer to the look-at point)."""

    steps: float


@dataclass(frozen=True)
class KeyEvent:
    """`kind` is "down" or "up"; `key` the key's name as browsers give it."""

    kind: str
    key: str


@dataclass(frozen=True)
class ResizeEvent:
    """The view's size in logical pixels and its pixel ratio."""

    width: float
    height: float
    pixel_ratio: float = 1.0

    @property
    def pixels(self) -> Tuple[int, int]:
        """The picture's size in pixels (at least 1 × 1)."""
        return (max(1, round(self.width * self.pixel_ratio)), max(1, round(self.height * self.pixel_ratio)))


Event = Union[PointerEvent, WheelEvent, KeyEvent, ResizeEvent]


class CameraControl:
    """Turns events into camera moves through a `tspy.UserMouseCamera`: a drag
    with the left button orbits around the point the camera looks at, with the
    right button pans; the wheel moves closer or farther. A resize goes to
    `on_resize(width, height)` in pixels, when given.

    `handle(event)` returns whether the picture may have changed, so that a
    view redraws only then.
    """

    def __init__(self, on_resize: Optional[Callable[[int, int], object]] = None) -> None:
        self.controller: Optional[tspy.UserMouseCamera] = None
        self.camera: Optional[tspy.Camera] = None
        self._on_resize = on_resize
        self._held: Set[str] = set()
        self._wheel_rest = 0.0

    def control(self, camera: tspy.Camera) -> tspy.UserMouseCamera:
        """Lets the events move `camera` from now on (replacing any camera
        they moved before); returns the controller."""
        if not isinstance(camera, tspy.Camera):
            raise TypeError(f"control() takes a tspy.Camera, not {type(camera).__name__}")
        self.controller = tspy.UserMouseCamera(camera)
        self.camera = camera
        self._held.clear()
        return self.controller

    def release(self) -> None:
        """Lets go of the camera and its controller."""
        self.controller = None
        self.camera = None
        self._held.clear()

    def handle(self, event: Event) -> bool:
        if isinstance(event, PointerEvent):
            return self._pointer(event)
        if isinstance(event, WheelEvent):
            return self._wheel(event.steps)
        if isinstance(event, ResizeEvent):
            if self._on_resize is not None:
                self._on_resize(*event.pixels)
            return True
        if isinstance(event, KeyEvent):
            return False  # the mouse camera takes no keys
        raise TypeError(f"handle() takes a tessor.events event, not {type(event).__name__}")

    def _pointer(self, event: PointerEvent) -> bool:
        x, y = round(event.x), round(event.y)
        if event.kind == "move":
            if self.controller is None:
                return False
            self.controller.process_cursore_movement(x, y)
            return bool(self._held)
        if event.kind not in ("down", "up"):
            raise ValueError(f"a pointer event is 'down', 'up' or 'move', not {event.kind!r}")
        if event.button not in ("left", "right") or self.controller is None:
            return False
        pressed = event.kind == "down"
        if pressed:
            self._held.add(event.button)
        else:
            self._held.discard(event.button)
        self.controller.process_mouse_press(x, y, event.button == "left", pressed)
        return True

    def _wheel(self, steps: float) -> bool:
        # Touchpads and fine wheels turn in parts of a notch: keep the rest
        # for the next event (parts that add up to a notch up to rounding
        # count as one).
        self._wheel_rest += steps
        whole = int(self._wheel_rest + math.copysign(1e-9, self._wheel_rest))
        if not whole:
            return False
        self._wheel_rest -= whole
        if self.controller is None:
            return False
        self.controller.process_wheel(whole)
        return True
