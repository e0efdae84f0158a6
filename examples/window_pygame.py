"""Draws the demo scene in a pygame window: SDL2 makes the window and an OpenGL
4.5 core context, tspy draws into it, pygame swaps the buffers.

    python3 examples/window_pygame.py [--size WIDTHxHEIGHT] [--frames N] [--screenshot PNG]

Drag with the left mouse button to orbit, with the right one to pan; the wheel
zooms. Escape or closing the window quits. With --frames the program stops by
itself after that many frames; --screenshot then writes the last one to a PNG.
"""

import argparse
import os
from typing import List, Optional

os.environ.setdefault("PYGAME_HIDE_SUPPORT_PROMPT", "1")

import pygame  # noqa: E402

import tspy  # noqa: E402
from tessor import read_pixels, save_png  # noqa: E402
from tessor.demo_scene import DemoScene  # noqa: E402


def open_window(width: int, height: int) -> None:
    pygame.display.init()
    pygame.display.gl_set_attribute(pygame.GL_CONTEXT_MAJOR_VERSION, 4)
    pygame.display.gl_set_attribute(pygame.GL_CONTEXT_MINOR_VERSION, 5)
    pygame.display.gl_set_attribute(pygame.GL_CONTEXT_PROFILE_MASK, pygame.GL_CONTEXT_PROFILE_CORE)
    pygame.display.gl_set_attribute(pygame.GL_DEPTH_SIZE, 24)
    pygame.display.gl_set_attribute(pygame.GL_DOUBLEBUFFER, 1)
    pygame.display.set_mode((width, height), pygame.OPENGL | pygame.DOUBLEBUF | pygame.RESIZABLE)
    pygame.display.set_caption("Tessor in pygame")


def forward_input(event: pygame.event.Event, controller: tspy.UserMouseCamera) -> None:
    if event.type in (pygame.MOUSEBUTTONDOWN, pygame.MOUSEBUTTONUP) and event.button in (1, 3):
        x, y = event.pos
        controller.process_mouse_press(x, y, event.button == 1, event.type == pygame.MOUSEBUTTONDOWN)
    elif event.type == pygame.MOUSEMOTION:
        controller.process_cursore_movement(*event.pos)
    elif event.type == pygame.MOUSEWHEEL:
        controller.process_wheel(event.y)


def run(width: int, height: int, frames: Optional[int], screenshot: Optional[str]) -> int:
    """Shows the scene until the window closes or `frames` were drawn; returns the count drawn."""
    open_window(width, height)
    demo = DemoScene(tspy.Engine())
    demo.resize(width, height)
    controller = tspy.UserMouseCamera(demo.camera)
    clock = pygame.time.Clock()
    drawn = 0
    running = True
    while running:
        for event in pygame.event.get():
            if event.type == pygame.QUIT or (event.type == pygame.KEYDOWN and event.key == pygame.K_ESCAPE):
                running = False
            elif event.type == pygame.WINDOWSIZECHANGED:
                width, height = event.x, event.y
                demo.resize(width, height)
            else:
                forward_input(event, controller)
        demo.draw()
        drawn += 1
        if frames is not None and drawn >= frames:
            if screenshot:
                save_png(read_pixels(), screenshot)  # the back buffer, before the swap
            running = False
        pygame.display.flip()
        clock.tick(60)
    # The engine's GL objects go while their context is still current.
    del controller, demo
    pygame.quit()
    return drawn


def main(argv: Optional[List[str]] = None) -> None:
    parser = argparse.ArgumentParser(description="Draws the demo scene in a pygame window.")
    parser.add_argument("--size", default="800x600", help="WIDTHxHEIGHT of the window")
    parser.add_argument("--frames", type=int, help="stop after this many frames")
    parser.add_argument("--screenshot", help="with --frames: write the last frame to this PNG")
    args = parser.parse_args(argv)
    width, height = (int(part) for part in args.size.lower().split("x"))
    drawn = run(width, height, args.frames, args.screenshot)
    print(f"{drawn} frames drawn")


if __name__ == "__main__":
    main()
