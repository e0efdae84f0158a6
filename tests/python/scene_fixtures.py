"""Fixtures for tests that draw into a tessor.Offscreen of their module: each
module defines `renderer` (module scope) and imports `add` from here."""

import pytest

import tessor


def offscreen(gl_context, width, height):
    """An Offscreen without multisampling for one module; the session's
    context is current again after it."""
    with tessor.Offscreen(width, height, samples=0) as made:
        yield made
    gl_context.make_current()


@pytest.fixture
def add(renderer):
    """Adds objects to the renderer's scene for one test; they are taken out after it."""
    held = []

    def add_objects(*objects):
        for obj in objects:
            renderer.scene.add_object(obj)
            held.append(obj)
        return objects

    yield add_objects
    for obj in held:
        renderer.scene.remove_object(obj)
