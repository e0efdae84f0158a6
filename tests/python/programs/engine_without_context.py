"""Run by test_harness: constructs a tspy.Engine in an interpreter that has
never made an OpenGL context, and prints "RuntimeError: " and the message of
the refusal."""

import tspy


def main():
    try:
        tspy.Engine()
    except RuntimeError as error:
        print("RuntimeError:", error)


if __name__ == "__main__":
    main()
