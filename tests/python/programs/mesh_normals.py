"""Run by test_mesh_normals: loads a mesh file with tessor.load_mesh, with
scipy hidden from the import system or not, and prints as JSON the normals
load_mesh handed each buffer (what it set at the normals' location), one list
per object.

    python3 mesh_normals.py hide-scipy|with-scipy PATH
"""

import json
import sys

from hiding import hide_modules

if sys.argv[1] == "hide-scipy":
    hide_modules("scipy")

import numpy as np  # noqa: E402
import tspy  # noqa: E402

import tessor  # noqa: E402
from tessor.lit import NORMAL_ARRAY_LOCATION  # noqa: E402

given = []
set_attribute = tspy.Buffer.set_attribute


def recording(buffer, location, values, *rest):
    if location == NORMAL_ARRAY_LOCATION:
        given.append(np.array(values).tolist())
    return set_attribute(buffer, location, values, *rest)


tspy.Buffer.set_attribute = recording
with tessor.Offscreen(8, 8):
    objects = tessor.load_mesh(sys.argv[2])
    assert len(objects) == len(given)
    del objects
print(json.dumps(given))
