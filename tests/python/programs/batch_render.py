"""Run by test_batch: renders views of the demo scene with render_views on two
workers, on the default process pool or on a local Dask cluster, and saves the
pictures stacked in one .npy file. The progress bar, when asked for, goes to
stderr as usual. It runs in an interpreter of its own because a Dask client and
a progress bar leave threads behind that would disturb the object counts of
later tests in the test process.

    python3 batch_render.py pool|dask PICTURES.npy VIEWS WIDTHxHEIGHT bar|no-bar

VIEWS is a JSON list of [position, look_at, up] triples.
"""

import json
import sys

import numpy as np

from tessor.batch import View, render_views
from tessor.demo_scene import DemoScene


def run(where, views, **kwargs):
    if where == "dask":
        from distributed import Client, LocalCluster

        with LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None) as cluster, \
                Client(cluster) as client:
            return render_views(views, DemoScene, executor=client.get_executor(), **kwargs)
    return render_views(views, DemoScene, max_workers=2, **kwargs)


def main(where, path, views, size, progress):
    views = [View(*view) for view in json.loads(views)]
    width, height = (int(n) for n in size.split("x"))
    np.save(path, np.stack(run(where, views, size=(width, height), progress={"bar": True, "no-bar": False}[progress])))


# Worker processes import this module again by its path, under another name.
if __name__ == "__main__":
    main(*sys.argv[1:])
