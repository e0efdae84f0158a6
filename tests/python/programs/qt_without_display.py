"""Run by test_qt where Qt cannot start (no display, or one that does not
answer): asks tessor.qt for an application twice, since a refusal must leave
nothing behind that breaks the next attempt, then for a widget without an
application, and prints each QtError as a JSON list."""

import json

from tessor.qt import EngineWidget, QtError, application


def main():
    errors = []
    for attempt in (application, application, EngineWidget):
        try:
            attempt()
        except QtError as error:
            errors.append(str(error))
    print(json.dumps(errors))


if __name__ == "__main__":
    main()
