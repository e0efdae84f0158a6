"""Run by test_missing_extras: hides one optional dependency of tessor from the
import system, then does one thing that needs it, or one that must go on
without it.

    python3 missing_extras.py MODULE CASE

The CASEs that need the module print [type name, message] of the ImportError
as JSON; render-without-bar prints the shape of the picture it rendered.
"""

import json
import sys

from hiding import hide_modules


def import_window():
    import tessor.window  # noqa: F401


def import_qt():
    import tessor.qt  # noqa: F401


def progress_bar():
    from tessor.batch import View, render_views
    from tessor.demo_scene import DemoScene

    render_views([View((0, 1, -4))], DemoScene, size=(8, 8), progress=True)


def import_notebook():
    import tessor.notebook  # noqa: F401


def record():
    from tessor import Offscreen

    with Offscreen(8, 8) as renderer:
        renderer.record("never.mp4", 2, lambda i: print("rendered", i))


def load_mesh():
    import tessor

    tessor.load_mesh("any.obj")  # refused before any file or context is touched


def label():
    from tessor import Offscreen, text

    with Offscreen(8, 8):
        text("label", (0, 0, 0))


def demo_without_labels():
    from tessor import Offscreen
    from tessor.demo_scene import DemoScene

    with Offscreen(16, 12) as view:
        scene = DemoScene(view.engine, view.frame, view.scene)
        print(len(scene.labels), view.render().shape)


def colormap():
    import tessor

    tessor.colormap([0.0, 1.0])


NEEDING = {"label": label, "colormap": colormap, "import-window": import_window, "import-qt": import_qt,
           "progress-bar": progress_bar, "import-notebook": import_notebook, "record": record, "load-mesh": load_mesh}


def render_without_bar():
    from tessor.batch import View, render_views
    from tessor.demo_scene import DemoScene

    pictures = render_views([View((0, 1.6, -4), (0, 0, 1))], DemoScene, size=(16, 12), max_workers=1)
    print(pictures[0].shape)


def main(module, case):
    hide_modules(module)
    if case == "render-without-bar":
        render_without_bar()
        return
    if case == "demo-without-labels":
        demo_without_labels()
        return
    try:
        NEEDING[case]()
    except ImportError as error:
        print(json.dumps([type(error).__name__, str(error)]))


if __name__ == "__main__":
    main(*sys.argv[1:])
