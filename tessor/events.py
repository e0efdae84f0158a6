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
from tessor.lens import depth_range, fit_depth, lens_of, view_axes

__all__ = ["BUTTONS", "QUIET_SECONDS", "ZOOM_STEP", "CameraControl", "Event", "KeyEvent", "PointerEvent", "ResizeEvent", "WheelEvent"]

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


# While a drag or a wheel turn moves the camera, the views (window, Qt
# widget, notebook view) draw drafts: no multisampling, full size. Once input
# has been quiet this many seconds they draw the full-quality picture again.
QUIET_SECONDS = 0.25

# Each wheel notch moves the camera this share of its distance to the point it
# looks at: the picture grows alike whatever the model's size, and the camera
# never reaches that point.
ZOOM_STEP = 0.1


class CameraControl:
    """Turns events into camera moves: a drag with the left button orbits
    around the point the camera looks at (through a `tspy.UserMouseCamera`,
    0.001 radians per logical pixel), with the right button pans so that the
    point under the cursor at the look-at point's depth follows the cursor;
    each wheel notch moves `ZOOM_STEP` of the distance to the look-at point
    (closer when turned away from the user, never through that point). After
    every move, a camera that `tessor.frame` fitted gets near and far
    around the objects' bounding sphere again (`tessor.lens.fit_depth`), so
    that no move clips the objects while the camera stays outside that
    sphere. A resize goes to `on_resize(width, height)` in pixels, when given.

    `handle(event)` returns whether the picture may have changed, so that a
    view redraws only then.
    """

    def __init__(self, on_resize: Optional[Callable[[int, int], object]] = None) -> None:
        self.controller: Optional[tspy.UserMouseCamera] = None
        self.camera: Optional[tspy.Camera] = None
        self._on_resize = on_resize
        self._held: Set[str] = set()
        self._wheel_rest = 0.0
        self._pan_from: Tuple[float, float] = (0.0, 0.0)
        self.pixel_ratio = 1.0
        # The view's picture size in pixels, once its host or a resize told it.
        self.size: Optional[Tuple[int, int]] = None

    def control(self, camera: tspy.Camera) -> tspy.UserMouseCamera:
        """Lets the events move `camera` from now on (replacing any camera
        they moved before); returns the controller."""
        if not isinstance(camera, tspy.Camera):
            raise TypeError(f"control() takes a tspy.Camera, not {type(camera).__name__}")
        self.controller = tspy.UserMouseCamera(camera)
        self.camera = camera
        self._held.clear()
        if self.size is not None:
            self.resize(*self.size)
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
            self.pixel_ratio = float(event.pixel_ratio) if event.pixel_ratio > 0 else 1.0
            self.resize(*event.pixels)
            if self._on_resize is not None:
                self._on_resize(*event.pixels)
            return True
        if isinstance(event, KeyEvent):
            return False  # the mouse camera takes no keys
        raise TypeError(f"handle() takes a tessor.events event, not {type(event).__name__}")

    def resize(self, width: int, height: int) -> None:
        """The view's picture is now `width` × `height` pixels: the camera
        gets that size at once (also one that no scene of the engine holds)."""
        self.size = (width, height)
        if self.camera is not None:
            self.camera.width(width)
            self.camera.height(height)

    def _pointer(self, event: PointerEvent) -> bool:
        if event.kind == "move":
            if self.controller is None or not self._held:
                return False
            if "left" in self._held:
                self.controller.process_cursore_movement(round(event.x), round(event.y))
            if "right" in self._held:
                self._pan(event.x - self._pan_from[0], event.y - self._pan_from[1])
                self._pan_from = (event.x, event.y)
            self._refit()
            return True
        if event.kind not in ("down", "up"):
            raise ValueError(f"a pointer event is 'down', 'up' or 'move', not {event.kind!r}")
        if event.button not in ("left", "right") or self.controller is None:
            return False
        pressed = event.kind == "down"
        if pressed:
            self._held.add(event.button)
        else:
            self._held.discard(event.button)
        if event.button == "left":
            self.controller.process_mouse_press(round(event.x), round(event.y), True, pressed)
        else:
            self._pan_from = (event.x, event.y)
        return True

    def _pan(self, dx: float, dy: float) -> None:
        """Moves the camera and its look-at point against the cursor's move,
        so that what lies at the look-at point's depth stays under the cursor."""
        assert self.camera is not None
        camera = self.camera
        position, look_at = _xyz(camera.pos()), _xyz(camera.look_at())
        side, true_up, _ = view_axes(position, look_at, _xyz(camera.up()))
        perspective, scale = lens_of(camera)
        distance = math.dist(position, look_at)
        # World units per picture pixel at the look-at point's depth.
        view_height = 2.0 * scale * distance if perspective else scale
        per_pixel = view_height / max(camera.height(), 1) * self.pixel_ratio
        offset = (side * -dx + true_up * dy) * per_pixel
        camera.move(tspy.Vec3(*(float(c) for c in offset)))

    def _wheel(self, steps: float) -> bool:
        # Touchpads and fine wheels turn in parts of a notch: keep the rest
        # for the next event (parts that add up to a notch up to rounding
        # count as one).
        self._wheel_rest += steps
        whole = int(self._wheel_rest + math.copysign(1e-9, self._wheel_rest))
        if not whole:
            return False
        self._wheel_rest -= whole
        if self.camera is None:
            return False
        camera = self.camera
        factor = (1.0 - ZOOM_STEP) ** whole
        position, look_at = _xyz(camera.pos()), _xyz(camera.look_at())
        camera.pos(tspy.Vec3(*(c + (p - c) * factor for p, c in zip(position, look_at))))
        perspective, scale = lens_of(camera)
        if not perspective:  # parallel rays: only a smaller view height brings the objects closer
            near, far = depth_range(camera)
            camera.set_orthographic(scale * factor, near, far)
        self._refit()
        return True

    def _refit(self) -> None:
        assert self.camera is not None
        fit_depth(self.camera)


def _xyz(v: tspy.Vec3) -> Tuple[float, float, float]:
    return (v.x, v.y, v.z)

