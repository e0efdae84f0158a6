"""Notebook view benchmark: one `EngineView.get_frame()` of the demo scene
(render and read-back, all the view itself does for a picture) beside
`Offscreen.render()` of the same picture, both in one process, taken in turn.
Also times the JPEG encoding jupyter_rfb then does before sending a picture,
for the pictures a second a notebook user sees.

    python3 benchmarks/notebook_view.py [--size 640x480] [--repetitions R] [--build-dir DIR]

Builds what it runs first (Release, in build/bench unless --build-dir says
otherwise), then prints the median of R pictures of each and the ratio of the
view to the offscreen render.
"""

import argparse
import os
import statistics
import sys

from bench_common import BUILD, ROOT, build, timings


def measure(width, height, repetitions):
    os.environ.setdefault("PYOPENGL_PLATFORM", "egl")
    sys.path.insert(0, ROOT)
    from jupyter_rfb._utils import array2compressed

    import tspy
    from tessor import Offscreen
    from tessor.demo_scene import DemoScene
    from tessor.notebook import EngineView

    print(f"tspy from {os.path.dirname(tspy.__file__)}")
    view = EngineView(DemoScene, width, height)
    renderer = Offscreen(width, height)
    scene = DemoScene(renderer.engine, renderer.frame, renderer.scene)
    try:
        assert (view.get_frame() == renderer.render()).all(), "the view and the renderer must draw the same picture"
        view_times, render_times, encode_times = [], [], []
        for _ in range(repetitions):  # in turn, so that a change of the machine's load reaches both
            view_times += timings(view.get_frame, 1, lambda: None, warm_ups=0)
            render_times += timings(renderer.render, 1, lambda: None, warm_ups=0)
            picture = view.get_frame()
            encode_times += timings(lambda: array2compressed(picture, view.quality), 1, lambda: None, warm_ups=0)
    finally:
        view.close()
        renderer.context.make_current()
        del scene
        renderer.close()
    return (statistics.median(view_times) * 1000.0, statistics.median(render_times) * 1000.0,
            statistics.median(encode_times) * 1000.0)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--size", default="640x480")
    parser.add_argument("--repetitions", type=int, default=31)
    parser.add_argument("--build-dir", default=BUILD)
    args = parser.parse_args()
    width, height = (int(n) for n in args.size.split("x"))

    build(build_dir=args.build_dir)
    view_ms, render_ms, encode_ms = measure(width, height, args.repetitions)

    print(f"The demo scene at {width}x{height}, 4 samples per pixel, median of {args.repetitions} pictures each")
    print(f"{'path':<48}{'ms':>10}{'x render':>10}")
    print(f"{'Offscreen.render()':<48}{render_ms:>10.2f}{1.0:>10.2f}")
    print(f"{'EngineView.get_frame()':<48}{view_ms:>10.2f}{view_ms / render_ms:>10.2f}")
    print(f"{'  then jupyter_rfb JPEG encoding':<48}{encode_ms:>10.2f}{encode_ms / render_ms:>10.2f}")
    per_second = 1000.0 / (view_ms + encode_ms)
    print(f"A view sends at most {per_second:.1f} pictures a second here"
          + ("" if per_second >= 20 else " (fewer than 20)") + ".")


if __name__ == "__main__":
    main()
