"""Run by test_window_glfw with no DISPLAY: tries to open a tessor.window.Window
twice, since a failed attempt must leave nothing behind that breaks the next,
and prints the WindowError of each attempt."""

from tessor.window import Window, WindowError


def main():
    for attempt in range(2):
        try:
            Window(64, 64)
        except WindowError as error:
            print(error)


if __name__ == "__main__":
    main()
