"""What every host of an engine shares: the glfw window, the Qt widget, the
notebook view, the headless renderer and the batch workers each hold one
`EngineHost`, which owns the engine's life, the camera the input moves, and
resizing.

GL objects belong to a context and must be deleted while it is current, and
the engine's scenes may hold Python callbacks that refer back to them (cycles
only the garbage collector breaks). So a host lets go in one order:

1. make its context current;
2. its own GL objects (the host's framebuffers, a widget's `release_scene`);
3. the camera control and its controller;
4. what the program built on the engine (`kept`: scenes, frames, the set-up
   function's result), then the engine;
5. a garbage collection, so that cycles through callbacks go now, with the
   context current;
6. the context or window itself.
"""

import gc
import time
from typing import Any, Callable, Dict, Optional, Tuple

import tspy
from tessor.events import QUIET_SECONDS, CameraControl, Event, PointerEvent, WheelEvent

__all__ = ["EngineHost", "Interaction"]


class Interaction:
    """Whether input is moving the camera now: `moved()` at each move, and
    `active` until `QUIET_SECONDS` have passed since the last one. `clock`
    gives the time in seconds (time.monotonic unless replaced)."""

    def __init__(self, clock: Callable[[], float] = time.monotonic) -> None:
        self.clock = clock
        self._last: Optional[float] = None

    def moved(self) -> None:
        self._last = self.clock()

    def remaining(self) -> float:
        """Seconds until input counts as quiet (0 when it does)."""
        if self._last is None:
            return 0.0
        return max(0.0, QUIET_SECONDS - (self.clock() - self._last))

    @property
    def active(self) -> bool:
        return self.remaining() > 0.0


class EngineHost:
    """One engine in a host.

    `make_current()` makes the host's context current; `resize_surface(width,
    height)`, when given, resizes what the host draws into (raising leaves it
    as it was). `handle` takes the host's input events: the `CameraControl`
    `events` moves the camera, a resize event reaches `resize`, and
    `interaction` says whether the camera is being moved (`draft`). `kept` holds what was built
    on the engine, dropped before it.
    """

    def __init__(self, make_current: Callable[[], object],
                 resize_surface: Optional[Callable[[int, int], object]] = None) -> None:
        self.engine: Optional[tspy.Engine] = None
        self.kept: Dict[str, Any] = {}
        self.events = CameraControl(on_resize=self.resize)
        self.interaction = Interaction()
        self._make_current = make_current
        self._resize_surface = resize_surface

    def start(self, size: Tuple[int, int]) -> tspy.Engine:
        """Makes the engine, with the host's context current (the engine loads
        that context's GL entry points), for a picture of `size` pixels."""
        self._make_current()
        self.engine = tspy.Engine()
        self.resize(*size)
        return self.engine

    def resize(self, width: int, height: int) -> None:
        """Gives the surface, the engine (and so every scene's camera) and the
        camera the input moves the picture's new size, at once."""
        if self._resize_surface is not None or self.engine is not None:
            self._make_current()
        if self._resize_surface is not None:
            self._resize_surface(width, height)
        if self.engine is not None:
            self.engine.resize(width, height)
        self.events.resize(width, height)

    def handle(self, event: Event) -> bool:
        """Hands an input event to the camera control; returns whether the
        picture may have changed. A drag's move or a wheel turn that moved
        the camera makes the interaction active."""
        changed = self.events.handle(event)
        if changed and (isinstance(event, WheelEvent) or (isinstance(event, PointerEvent) and event.kind == "move")):
            self.interaction.moved()
        return changed

    @property
    def draft(self) -> bool:
        """Whether the picture to draw now is a draft (input is moving the camera)."""
        return self.interaction.active

    def control(self, camera: tspy.Camera) -> tspy.UserMouseCamera:
        """Lets the input move `camera` from now on; returns its controller."""
        return self.events.control(camera)

    @property
    def controller(self) -> Optional[tspy.UserMouseCamera]:
        return self.events.controller

    def release(self, own_objects: Optional[Callable[[], object]] = None,
                destroy: Optional[Callable[[], object]] = None) -> None:
        """Lets go of everything in the order the module describes:
        `own_objects()` deletes the host's GL objects, `destroy()` the context
        or window, after the engine is gone."""
        self._make_current()
        try:
            if own_objects is not None:
                own_objects()
        finally:
            self.events.release()
            self.kept.clear()
            self.engine = None
            gc.collect()
            if destroy is not None:
                destroy()
