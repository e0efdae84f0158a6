"""Renders the demo scene headless (EGL pbuffer, no display) and writes a PNG.

    python3 examples/demo.py [output.png] [--size WIDTHxHEIGHT]
"""

import argparse
import os
import sys
from typing import Any, List, Optional

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
sys.path.insert(0, HERE)

import numpy as np  # noqa: E402
from PIL import Image  # noqa: E402

from tessor import HeadlessContext  # noqa: E402


def render(width: int, height: int) -> "np.ndarray[Any, np.dtype[np.uint8]]":
    """Returns the demo picture as an array of shape (height, width, 3), top row first."""
    context = HeadlessContext(width, height)
    try:
        import tspy
        from tessor.demo_scene import DemoScene
        from OpenGL import GL

        demo = DemoScene(tspy.Engine())
        demo.resize(width, height)
        demo.draw()
        GL.glPixelStorei(GL.GL_PACK_ALIGNMENT, 1)
        data = GL.glReadPixels(0, 0, width, height, GL.GL_RGB, GL.GL_UNSIGNED_BYTE)
        del demo
        return np.flipud(np.frombuffer(data, dtype=np.uint8).reshape(height, width, 3)).copy()
    finally:
        context.destroy()


def main(argv: Optional[List[str]] = None) -> None:
    os.environ.setdefault("PYOPENGL_PLATFORM", "egl")
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("output", nargs="?", default="demo.png")
    parser.add_argument("--size", default="800x600", help="WIDTHxHEIGHT of the picture")
    args = parser.parse_args(argv)
    width, height = (int(part) for part in args.size.lower().split("x"))
    Image.fromarray(render(width, height), "RGB").save(args.output)
    print(os.path.abspath(args.output))


if __name__ == "__main__":
    main()
