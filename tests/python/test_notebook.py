"""The example notebook runs in a real Jupyter kernel and shows the scene."""

import base64
import io
import os

import nbclient
import nbformat
import numpy as np
from PIL import Image

from helpers import ROOT
from demo_checks import DEMO_CAMERA, mismatches
from demo_picture import assert_shows_demo_scene

NOTEBOOK = os.path.join(ROOT, "examples", "offscreen.ipynb")


def pictures(cell):
    return [np.asarray(Image.open(io.BytesIO(base64.b64decode(output["data"]["image/png"]))))
            for output in cell.outputs if "image/png" in output.get("data", {})]


def test_notebook_shows_the_demo_scene_and_the_turned_camera(tmp_path, monkeypatch):
    monkeypatch.setenv("PYTHONPATH", ROOT + os.pathsep + os.environ.get("PYTHONPATH", ""))
    notebook = nbformat.read(NOTEBOOK, as_version=4)
    assert all(not cell.get("outputs") for cell in notebook.cells if cell.cell_type == "code")  # kept without outputs
    nbclient.NotebookClient(notebook, timeout=300, kernel_name="python3",
                            resources={"metadata": {"path": str(tmp_path)}}).execute()

    code = [cell for cell in notebook.cells if cell.cell_type == "code"]
    [first], [turned] = pictures(code[0]), pictures(code[1])
    assert first.shape == (360, 480, 4) and turned.shape == (360, 480, 4)
    assert mismatches(first[..., :3], *DEMO_CAMERA) == []
    assert_shows_demo_scene(turned[..., :3].astype(int), 480, 360)
    assert mismatches(turned[..., :3], *DEMO_CAMERA) != []  # seen from elsewhere now
    assert code[2].outputs[0]["data"]["text/plain"] == "((360, 480, 4), dtype('uint8'))"
    assert os.listdir(tmp_path) == []
