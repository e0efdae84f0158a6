"""Renders a turntable of the demo scene: views all around it, each into a PNG
file, on worker processes or on a Dask cluster.

    python3 examples/turntable.py OUT_DIR [--views 36] [--size WIDTHxHEIGHT] [--workers N] [--dask]

The first view is the demo's own camera; the others follow it around the
vertical axis through the point it looks at. --dask starts a local Dask
cluster of --workers processes and renders through its executor.
"""

import argparse
import math
import os
from typing import Any, List, Optional

import tessor.demo_scene as demo
from tessor import View, render_views, save_png
from tessor.demo_scene import DemoScene


def turntable(count: int) -> List[View]:
    position, centre = demo.CAMERA_POSITION, demo.CAMERA_LOOK_AT
    radius = math.hypot(position[0] - centre[0], position[2] - centre[2])
    start = (position[0] - centre[0], 0.0, position[2] - centre[2])
    return View.turntable(count, radius=radius, height=position[1] - centre[1], look_at=centre, start=start)


def main(argv: Optional[List[str]] = None) -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("out_dir", help="folder for the PNG files (made if missing)")
    parser.add_argument("--views", type=int, default=36, help="how many views around the scene")
    parser.add_argument("--size", default="320x240", help="WIDTHxHEIGHT of each picture")
    parser.add_argument("--workers", type=int, default=2, help="worker processes")
    parser.add_argument("--dask", action="store_true", help="render on a local Dask cluster")
    args = parser.parse_args(argv)
    width, height = (int(part) for part in args.size.lower().split("x"))
    views = turntable(args.views)
    pictures: List[Any]
    if args.dask:
        from distributed import Client, LocalCluster

        # distributed's constructors carry no annotations.
        cluster = LocalCluster(n_workers=args.workers, threads_per_worker=1,  # type: ignore[no-untyped-call]
                               dashboard_address=None)
        with cluster, Client(cluster) as client:  # type: ignore[no-untyped-call]
            pictures = render_views(views, DemoScene, size=(width, height), executor=client.get_executor())
    else:
        pictures = render_views(views, DemoScene, size=(width, height), max_workers=args.workers)
    os.makedirs(args.out_dir, exist_ok=True)
    for number, picture in enumerate(pictures):
        save_png(picture, os.path.join(args.out_dir, f"view_{number:03d}.png"))
    print(f"{len(pictures)} views in {os.path.abspath(args.out_dir)}")


if __name__ == "__main__":
    main()
