"""Reads the argument names and docstrings of bound functions back out of the
texts the binding layer generates for them."""

import re


def _split_top_level(text):
    parts, depth, start = [], 0, 0
    for i, char in enumerate(text):
        if char in "([":
            depth += 1
        elif char in ")]":
            depth -= 1
        elif char == "," and depth == 0:
            parts.append(text[start:i])
            start = i + 1
    parts.append(text[start:])
    return [part.strip() for part in parts if part.strip()]


def _overload(chunk):
    signature, _, text = chunk.partition("\n")
    inside = signature[signature.index("(") + 1:signature.rindex(") ->")]
    names = [part.split(":")[0] for part in _split_top_level(inside)]
    assert names[0] == "self", signature
    return tuple(names[1:]), text.strip()


def overloads(function):
    """[(argument names without self, docstring)] for each overload, in registration order."""
    name = function.__name__
    doc = function.__doc__
    header = f"{name}(*args, **kwargs)\nOverloaded function.\n\n"
    if not doc.startswith(header):
        return [_overload(doc)]
    chunks = re.split(rf"^\d+\. (?={re.escape(name)}\()", doc[len(header):], flags=re.M)
    return [_overload(chunk) for chunk in chunks if chunk]


def registered_names(cls):
    """The names the module registered on cls, in registration order."""
    return [name for name in vars(cls) if name not in ("__doc__", "__module__") and not name.startswith("_pybind11")]
