"""Command line of the companion package.

    python -m tessor demo [OUTPUT.png] [--size WIDTHxHEIGHT] [--samples N]

renders the demo scene headless into a PNG file and prints the file's path;

    python -m tessor show FILE... [--size WIDTHxHEIGHT] [--title TITLE]

shows mesh files as tessor.show does: in a window where there is a display,
else in a PNG file whose name it prints.
"""

import argparse
import os
import sys
from typing import List, Optional, Tuple

from tessor._checks import positive, samples as check_samples


def _size(text: str) -> Tuple[int, int]:
    parts = text.lower().split("x")
    try:
        width, height = (int(part) for part in parts)
    except ValueError:
        raise argparse.ArgumentTypeError(f"a size is WIDTHxHEIGHT in pixels, like 800x600, not {text!r}") from None
    try:
        return positive("width", width), positive("height", height)
    except ValueError:
        raise argparse.ArgumentTypeError(f"a size must be positive, not {text!r}") from None


def _samples(text: str) -> int:
    try:
        value = int(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"samples is a whole number, not {text!r}") from None
    try:
        return check_samples(value, shown=repr(text))
    except ValueError as error:
        raise argparse.ArgumentTypeError(str(error)) from None


def demo(output: str, size: Tuple[int, int], samples: int) -> None:
    from tessor.demo_scene import DemoScene
    from tessor.offscreen import Offscreen

    with Offscreen(size[0], size[1], samples=samples) as renderer:
        scene = DemoScene(renderer.engine, renderer.frame, renderer.scene, mesh_file=True)
        renderer.save(output)
        del scene


def main(argv: Optional[List[str]] = None) -> int:
    parser = argparse.ArgumentParser(prog="python -m tessor", description="Tessor's companion package.")
    commands = parser.add_subparsers(dest="command", required=True, metavar="COMMAND")
    demo_parser = commands.add_parser("demo", help="render the demo scene headless into a PNG file",
                                      description="Renders the demo scene headless into a PNG file and prints its "
                                                  "path.")
    demo_parser.add_argument("output", nargs="?", default="demo.png", help="the PNG file to write (demo.png)")
    demo_parser.add_argument("--size", type=_size, default=(800, 600), metavar="WIDTHxHEIGHT",
                             help="size of the picture in pixels (800x600)")
    demo_parser.add_argument("--samples", type=_samples, default=4, metavar="N",
                             help="samples per pixel for anti-aliasing, 0 for none (4)")
    show_parser = commands.add_parser("show", help="show mesh files in a window, or in a PNG file without a display",
                                      description="Shows mesh files (OBJ, PLY, STL, glTF/GLB) lit and framed: in a "
                                                  "window the mouse orbits where there is a display, else in a PNG "
                                                  "file whose name it prints.")
    show_parser.add_argument("files", nargs="+", metavar="FILE", help="the mesh files to show")
    show_parser.add_argument("--size", type=_size, default=(800, 600), metavar="WIDTHxHEIGHT",
                             help="size of the window or picture in pixels (800x600)")
    show_parser.add_argument("--title", default="Tessor", help="the window's title (Tessor)")
    args = parser.parse_args(argv)
    try:
        if args.command == "show":
            from tessor.viewer import show

            show(*args.files, size=args.size, title=args.title)
            return 0
        demo(args.output, args.size, args.samples)
    except (ImportError, OSError, ValueError, RuntimeError) as error:
        print(f"python -m tessor {args.command}: {error}", file=sys.stderr)
        return 1
    print(os.path.abspath(args.output))
    return 0


if __name__ == "__main__":
    sys.exit(main())
