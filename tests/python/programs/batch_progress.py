"""Run by test_batch: renders three views of the demo scene on one worker, the
middle one failing, with tessor's progress bar replaced by a tqdm bar that
notes what it showed at each step; prints those as JSON."""

import io
import json

import tqdm.auto

from tessor.batch import View, render_views
from tessor.demo_scene import DemoScene

shown = []


class NotingBar(tqdm.auto.tqdm):
    def __init__(self, *args, **kwargs):
        super().__init__(*args, file=io.StringIO(), **kwargs)

    def update(self, n=1):
        super().update(n)
        shown.append([self.n, self.postfix or ""])


tqdm.auto.tqdm = NotingBar

if __name__ == "__main__":
    views = [View((0, 1.6, -4), (0, 0, 1)), View((0, 0, 1), (0, 0, 1)), View((1, 1.6, -4), (0, 0, 1)),
             View((0, 0, 2), (0, 0, 2))]
    render_views(views, DemoScene, size=(16, 12), max_workers=1, progress=True, return_exceptions=True)
    print(json.dumps(shown))
