"""Run by test_version_build with the freshly built module's directory as
PYTHONPATH: prints the file tspy was imported from on the first line, then
Engine.__version__ exactly as it is, with no newline after it."""

import sys

import tspy


def main():
    print(tspy.__file__)
    sys.stdout.write(tspy.Engine.__version__)


if __name__ == "__main__":
    main()
