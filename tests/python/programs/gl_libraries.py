"""Run by test_engine_library: imports tspy and tessor._native in a process
that has not loaded any GL library, and prints as JSON the GL libraries the
process has then and what tspy.Engine() raises there."""

import json
import re

import tessor._native  # noqa: F401
import tspy

GL_LIBRARY = re.compile(r"/lib(GL|GLX|EGL|OpenGL|GLEW|GLESv\d)\.so")


def main():
    with open("/proc/self/maps") as maps:
        loaded = sorted({line.split()[-1] for line in maps if GL_LIBRARY.search(line)})
    try:
        tspy.Engine()
        refusal = None
    except RuntimeError as error:
        refusal = str(error)
    print(json.dumps({"loaded": loaded, "refusal": refusal}))


if __name__ == "__main__":
    main()
