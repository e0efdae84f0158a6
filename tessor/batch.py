"""Many pictures of one scene, rendered on an executor.

`render_views` sends each item (a `View`, or a function that sets the scene
up for one picture) to a `concurrent.futures.Executor`: a process pool by
default, or any other, such as the one `distributed.Client.get_executor()`
gives for a Dask cluster. Each worker thread makes its own headless renderer
(a `tessor.Offscreen`: context, engine, multisampled framebuffer) and builds
the scene once through the `setup` function, then
renders every item it is given in that scene. The pictures come back in the
order of the items.

tspy's objects do not pickle, so what travels to the workers is plain data:
`View` holds a camera as three points, and `setup` and callable items must be
picklable (functions defined at the top level of a module, or
`functools.partial` of them) when the executor runs other processes.
"""

import atexit
import math
import multiprocessing
import os
import pickle
import threading
import traceback
from concurrent.futures import BrokenExecutor, Executor, Future, ProcessPoolExecutor, as_completed
from dataclasses import dataclass
from typing import Any, Callable, List, Optional, Sequence, Tuple, Union

import numpy as np
import numpy.typing as npt

from tessor._checks import samples as check_samples, size_pair, whole_number
from tessor._progress import progress_bar

__all__ = ["BatchError", "RenderError", "View", "render_views"]

Point = Tuple[float, float, float]


def _point(name: str, value: Any) -> Point:
    try:
        values = tuple(float(v) for v in value)
    except (TypeError, ValueError):
        raise TypeError(f"{name} must be three numbers, not {value!r}") from None
    if len(values) != 3:
        raise TypeError(f"{name} must be three numbers, not {len(values)}")
    return values[0], values[1], values[2]


@dataclass(frozen=True)
class View:
    """A camera as plain, picklable data: where it is, the point it looks at,
    and which way is up. Whether the three make a camera (distinct points,
    an up vector not along the line of sight, finite numbers) is checked where
    the view is rendered, so that one bad view fails alone."""

    position: Point
    look_at: Point = (0.0, 0.0, 0.0)
    up: Point = (0.0, 1.0, 0.0)

    def __post_init__(self) -> None:
        for name in ("position", "look_at", "up"):
            object.__setattr__(self, name, _point(name, getattr(self, name)))

    @classmethod
    def turntable(cls, count: int, *, radius: float, height: float = 0.0, look_at: Point = (0.0, 0.0, 0.0),
                  start: Point = (0.0, 0.0, -1.0)) -> List["View"]:
        """`count` views evenly around the vertical axis through `look_at`, at
        `radius` from the axis and `height` above `look_at`, the first one in
        the direction `start` from the axis."""
        count = whole_number("count", count, 1)
        centre = _point("look_at", look_at)
        first = math.atan2(_point("start", start)[0], _point("start", start)[2])
        views = []
        for step in range(count):
            angle = first + 2.0 * math.pi * step / count
            views.append(cls((centre[0] + radius * math.sin(angle), centre[1] + height,
                              centre[2] + radius * math.cos(angle)), centre))
        return views

    def check(self) -> None:
        """Raises ValueError unless the view makes a camera."""
        values = np.array([self.position, self.look_at, self.up])
        if not np.isfinite(values).all():
            raise ValueError("a view needs finite numbers")
        sight = values[1] - values[0]
        if np.linalg.norm(sight) < 1e-9:
            raise ValueError("a view's position and look_at point must differ")
        if np.linalg.norm(np.cross(sight, values[2])) <= 1e-9 * np.linalg.norm(sight) * np.linalg.norm(values[2]):
            raise ValueError("a view's up vector must not be zero or along its line of sight")

    def apply(self, camera: Any) -> None:
        """Moves a `tspy.Camera` to this view."""
        import tspy

        self.check()
        camera.pos(tspy.Vec3(*self.position))
        camera.look_at(tspy.Vec3(*self.look_at))
        camera.up(tspy.Vec3(*self.up))


Item = Union[View, Callable[[Any], Any]]


class RenderError(Exception):
    """One item of a batch failed: which one (`index`, `item` as text) and why
    (`reason`; `details` holds the worker's traceback where there was one)."""

    def __init__(self, index: int, item: str, reason: str, details: str = "") -> None:
        super().__init__(index, item, reason, details)
        self.index, self.item, self.reason, self.details = index, item, reason, details

    def __str__(self) -> str:
        return f"item {self.index} ({self.item}) failed: {self.reason}"

    def __reduce__(self) -> Tuple[Any, Tuple[int, str, str, str]]:
        return RenderError, (self.index, self.item, self.reason, self.details)


class BatchError(RuntimeError):
    """Some items of a batch failed. Raised once every item has come back:
    `results` holds the pictures in order, with a `RenderError` in the place
    of each item that failed; `errors` holds those errors alone."""

    def __init__(self, results: List[Any]) -> None:
        self.results = results
        self.errors = [result for result in results if isinstance(result, RenderError)]
        lines = [f"{len(self.errors)} of {len(results)} views failed:"] + [f"  {error}" for error in self.errors]
        super().__init__("\n".join(lines))


def _describe(item: Any) -> str:
    if not isinstance(item, View) and hasattr(item, "__qualname__") and hasattr(item, "__module__"):
        text = f"{item.__module__}.{item.__qualname__}"  # a function's repr holds its address
    else:
        text = repr(item)
    return text if len(text) <= 120 else text[:117] + "..."


# -- the worker side: one headless context, engine and scene per thread

class _WorkerScene:
    def __init__(self, key: Any, setup: Callable[[Any], Any], size: Tuple[int, int], samples: int) -> None:
        from tessor.offscreen import Offscreen

        self.key = key
        # The renderer's own frame and scene stay empty: setup() gets the
        # engine and adds what it draws, the way it would in a window; what it
        # returns goes with the engine.
        self.renderer = Offscreen(*size, samples=samples)
        try:
            self.renderer.host.kept["content"] = setup(self.renderer.engine)
        except BaseException:
            self.close()
            raise

    @property
    def content(self) -> Any:
        return self.renderer.host.kept.get("content")

    def render(self) -> "npt.NDArray[np.uint8]":
        return self.renderer.render()

    def close(self) -> None:
        self.renderer.close()


_worker = threading.local()
_worker_scenes: List[_WorkerScene] = []
_worker_lock = threading.Lock()


def _close_worker_scenes() -> None:
    with _worker_lock:
        while _worker_scenes:
            scene = _worker_scenes.pop()
            try:
                scene.close()
            except Exception:  # at exit, a context whose thread has ended may refuse to be made current
                pass


atexit.register(_close_worker_scenes)


def _setup_key(setup: Callable[[Any], Any], size: Tuple[int, int], samples: int) -> Any:
    try:
        return pickle.dumps(setup), size, samples
    except Exception:  # a set-up function that does not pickle only runs in this process
        return id(setup), size, samples


def _drop_worker_scene() -> None:
    scene: Optional[_WorkerScene] = getattr(_worker, "scene", None)
    _worker.scene = None
    if scene is not None:
        with _worker_lock:
            if scene in _worker_scenes:
                _worker_scenes.remove(scene)
        scene.close()


def _worker_scene(setup: Callable[[Any], Any], size: Tuple[int, int], samples: int) -> _WorkerScene:
    key = _setup_key(setup, size, samples)
    scene: Optional[_WorkerScene] = getattr(_worker, "scene", None)
    if scene is not None and scene.key == key:
        scene.renderer.context.make_current()
        return scene
    _drop_worker_scene()
    scene = _WorkerScene(key, setup, size, samples)
    _worker.scene = scene
    with _worker_lock:
        _worker_scenes.append(scene)
    return scene


def _camera_of(content: Any) -> Any:
    import tspy

    if isinstance(content, tspy.Camera):
        return content
    camera = getattr(content, "camera", None)
    if isinstance(camera, tspy.Camera):
        return camera
    raise TypeError("a View needs setup() to return a tspy.Camera or an object with a tspy.Camera as its "
                    f"'camera' attribute, not {type(content).__name__}")


def _render_item(index: int, item: Item, setup: Callable[[Any], Any], size: Tuple[int, int],
                 samples: int) -> "Union[npt.NDArray[np.uint8], RenderError]":
    """Renders one item in this thread's scene. Runs in the worker; a failure
    comes back as a RenderError, and the scene is built afresh for the next
    item so that what the failed item changed does not carry over."""
    try:
        scene = _worker_scene(setup, size, samples)
        if isinstance(item, View):
            item.apply(_camera_of(scene.content))
        else:
            item(scene.content)
        return scene.render()
    except Exception as error:
        try:
            _drop_worker_scene()
        except Exception:
            _worker.scene = None
        return RenderError(index, _describe(item), f"{type(error).__name__}: {error}", traceback.format_exc())


# -- the caller's side

class _Progress:
    """The progress bar (or none), counting the failures as they come back."""

    def __init__(self, bar: Any) -> None:
        self.bar, self.failed = bar, 0

    def advance(self, result: Any) -> None:
        if self.bar is None:
            return
        if isinstance(result, RenderError):
            self.failed += 1
            self.bar.set_postfix_str(f"{self.failed} failed", refresh=False)
        self.bar.update(1)

    def close(self) -> None:
        if self.bar is not None:
            self.bar.close()


def _process_pool(workers: int) -> ProcessPoolExecutor:
    # Fresh interpreters, not forks: a fork would inherit the caller's GL
    # driver state (threads, a current context) in a state it cannot use.
    return ProcessPoolExecutor(max_workers=workers, mp_context=multiprocessing.get_context("spawn"))


def _one_by_one(indices: List[int], items: List[Item], setup: Callable[[Any], Any], size: Tuple[int, int],
                samples: int, results: List[Any], bar: _Progress) -> None:
    """Renders again, one at a time, the items a dying worker process took
    down with it: a process pool fails all its pending work when one of its
    processes dies, and with one item in flight the one that kills its
    process is known."""
    pool: Optional[ProcessPoolExecutor] = None
    try:
        for index in indices:
            if pool is None:
                pool = _process_pool(1)
            try:
                results[index] = pool.submit(_render_item, index, items[index], setup, size, samples).result()
            except BrokenExecutor:
                results[index] = RenderError(index, _describe(items[index]), "its worker process died")
                pool.shutdown(wait=True)
                pool = None
            except Exception as error:
                results[index] = RenderError(index, _describe(items[index]), f"{type(error).__name__}: {error}")
            bar.advance(results[index])
    finally:
        if pool is not None:
            pool.shutdown(wait=True)


def render_views(items: Sequence[Item], setup: Callable[[Any], Any], *, size: Tuple[int, int] = (320, 240),
                 samples: int = 4, executor: Optional[Executor] = None, max_workers: Optional[int] = None,
                 progress: Optional[bool] = None, return_exceptions: bool = False) -> List[Any]:
    """Renders one picture per item and returns them in the items' order, each
    an array of shape (height, width, 4) uint8 RGBA, top row first.

    `setup(engine)` builds the scene on a fresh `tspy.Engine`, once per worker
    thread, and returns what the items work on. Each worker draws into a
    `tessor.Offscreen` framebuffer of `size` with `samples` samples per pixel. An item is a `View`, which
    moves the camera `setup` returned (or its `camera` attribute), or a
    function called with what `setup` returned to set the scene up for its
    picture. Items run in any order on any worker, each in a scene earlier
    items may have changed: an item sets all that its picture depends on.

    `executor` runs the work (default: a pool of `max_workers` processes,
    started fresh and shut down at the end). `progress` shows a tqdm progress
    bar: True asks for one, False for none, None (the default) shows one when
    tqdm is installed.

    An item that fails does not stop the others, nor does one whose worker
    process dies on the default pool (the items that process pool lost are
    rendered again one at a time, so that only the one that kills its
    process fails). Once all have come back,
    `BatchError` is raised holding every result, with a `RenderError` naming
    the item and the reason in the place of each failure; with
    `return_exceptions=True` that list is returned instead.
    """
    if isinstance(items, (str, bytes)) or not hasattr(items, "__iter__"):
        raise TypeError(f"items must be a sequence of View or callables, not {type(items).__name__}")
    items = list(items)
    for index, item in enumerate(items):
        if not isinstance(item, View) and not callable(item):
            raise TypeError(f"item {index} must be a View or a callable, not {type(item).__name__}")
    if not callable(setup):
        raise TypeError(f"setup must be callable, not {type(setup).__name__}")
    size = size_pair(size)
    samples = check_samples(samples)
    if executor is not None and not isinstance(executor, Executor):
        raise TypeError(f"executor must be a concurrent.futures.Executor, not {type(executor).__name__}")
    if max_workers is not None:
        if executor is not None:
            raise ValueError("max_workers sizes the default process pool: give it without an executor")
        max_workers = whole_number("max_workers", max_workers, 1)
    if not items:
        return []
    bar = _Progress(progress_bar(progress, len(items), "rendering", "view", "batch"))

    own_pool = executor is None
    if executor is None:
        workers = max_workers or min(len(items), os.cpu_count() or 1)
        executor = _process_pool(workers)
    results: List[Any] = [None] * len(items)
    broken: List[int] = []  # items whose worker process died, this one's or another's
    try:
        futures: List["Future[Any]"] = [executor.submit(_render_item, index, item, setup, size, samples)
                                        for index, item in enumerate(items)]
        slot = {id(future): index for index, future in enumerate(futures)}
        for future in as_completed(futures):
            index = slot[id(future)]
            try:
                results[index] = future.result()
            except BrokenExecutor as error:
                if own_pool:
                    broken.append(index)
                    continue
                results[index] = RenderError(index, _describe(items[index]), f"{type(error).__name__}: {error}")
            except Exception as error:  # the work never ran
                results[index] = RenderError(index, _describe(items[index]), f"{type(error).__name__}: {error}")
            bar.advance(results[index])
        if own_pool:
            executor.shutdown(wait=True, cancel_futures=True)
        if broken:
            _one_by_one(sorted(broken), items, setup, size, samples, results, bar)
    finally:
        bar.close()
        if own_pool:
            executor.shutdown(wait=True, cancel_futures=True)
    if not return_exceptions and any(isinstance(result, RenderError) for result in results):
        raise BatchError(results)
    return results
