"""Vec3: construction, single-precision components, operators and their
NotImplemented fallbacks, the bracketed string form."""

import math
import re

import numpy as np
import pytest

from helpers import components
from signatures import overloads, registered_names
from tspy import Vec3

f32 = np.float32


def test_registration_order_without_docstrings():
    assert registered_names(Vec3) == ["__init__", "__add__", "__sub__", "__iadd__", "__isub__", "__rmul__",
                                      "__mul__", "__truediv__", "__neg__", "__str__", "x", "y", "z"]
    for name in registered_names(Vec3):
        member = getattr(Vec3, name)
        if isinstance(member, property):
            assert not member.__doc__, name
        else:
            assert all(doc == "" for _, doc in overloads(member)), name


def test_constructor_takes_three_positional_floats_only():
    assert overloads(Vec3.__init__) == [(("arg0", "arg1", "arg2"), "")]


@pytest.mark.parametrize("args, kwargs", [
    ((), {}),
    ((1, 2), {}),
    ((1, 2, 3, 4), {}),
    ((), {"x": 1, "y": 2, "z": 3}),
    ((), {"arg0": 1, "arg1": 2, "arg2": 3}),
    (("1", 2, 3), {}),
    ((None, 2, 3), {}),
    ((Vec3(1, 2, 3),), {}),
])
def test_constructor_rejects(args, kwargs):
    with pytest.raises(TypeError):
        Vec3(*args, **kwargs)


@pytest.mark.parametrize("value, text", [
    (Vec3(1, 2.5, -3), "[1, 2.5, -3]"),
    (Vec3(0.1, 1e6, 1e-7), "[0.1, 1e+06, 1e-07]"),
    (Vec3(1 / 3, 100, -0.5), "[0.333333, 100, -0.5]"),
    (Vec3(123456, 1234567, 0.0001), "[123456, 1.23457e+06, 0.0001]"),
    (Vec3(1e-5, 1e16, 2.5e-10), "[1e-05, 1e+16, 2.5e-10]"),
    (Vec3(1e38, -1e-38, 0), "[1e+38, -1e-38, 0]"),
    (-Vec3(0, 1, 2), "[-0, -1, -2]"),
    (Vec3(1, 1, 1) / 0, "[inf, inf, inf]"),
    (Vec3(-2, 2, 0) * 3e38, "[-inf, inf, 0]"),
])
def test_string_form(value, text):
    assert str(value) == text


def test_division_by_zero_follows_ieee():
    v = Vec3(-1, 0, 1) / 0
    assert v.x == -math.inf and math.isnan(v.y) and v.z == math.inf


def test_repr_is_the_default_object_representation():
    assert re.fullmatch(r"<tspy\.Vec3 object at 0x[0-9a-f]+>", repr(Vec3(1, 2, 3)))


def test_components_are_single_precision():
    v = Vec3(0.1, 1e39, 2 ** 24 + 1)
    assert components(v) == (0.10000000149011612, math.inf, 2.0 ** 24)
    v.x = 0.2
    v.y = 7  # an int is accepted
    v.z = True
    assert components(v) == (float(f32(0.2)), 7.0, 1.0)
    assert type(v.y) is float


@pytest.mark.parametrize("value", ["0.5", None, Vec3(0, 0, 0)])
def test_component_assignment_rejects_non_numbers(value):
    v = Vec3(1, 2, 3)
    with pytest.raises(TypeError):
        v.x = value
    assert components(v) == (1, 2, 3)


# (operation, expected components) computed in single precision.
ARITHMETIC = [
    ("add", lambda: Vec3(1, 2, 3) + Vec3(0.5, -2, 4), (1.5, 0, 7)),
    ("add_single_precision", lambda: Vec3(1, 0.1, 0) + Vec3(1e-8, 0.2, 0),
     (1.0, float(f32(0.1) + f32(0.2)), 0)),
    ("sub", lambda: Vec3(1, 2, 3) - Vec3(3, 2, 1), (-2, 0, 2)),
    ("mul_scalar", lambda: Vec3(1, 2, 3) * 2, (2, 4, 6)),
    ("rmul_scalar", lambda: 2 * Vec3(1, 2, 3), (2, 4, 6)),
    ("mul_float", lambda: Vec3(1, 2, 3) * 0.1, tuple(float(f32(c) * f32(0.1)) for c in (1, 2, 3))),
    ("mul_componentwise", lambda: Vec3(1, 2, 3) * Vec3(2, 3, 4), (2, 6, 12)),
    ("truediv", lambda: Vec3(1, 2, 3) / 4, (0.25, 0.5, 0.75)),
    ("truediv_single_precision", lambda: Vec3(1, 2, 3) / 3, tuple(float(f32(c) / f32(3)) for c in (1, 2, 3))),
    ("neg", lambda: -Vec3(1, -2, 0), (-1, 2, 0)),
    ("overflow", lambda: Vec3(3e38, 1, 1) * 2, (math.inf, 2, 2)),
]


@pytest.mark.parametrize("operation, expected", [row[1:] for row in ARITHMETIC], ids=[row[0] for row in ARITHMETIC])
def test_arithmetic(operation, expected):
    result = operation()
    assert type(result) is Vec3
    assert components(result) == expected


def test_negation_gives_negative_zero():
    assert math.copysign(1, (-Vec3(0, 0, 0)).x) == -1


def test_operators_leave_their_operands_alone():
    v, w = Vec3(1, 2, 3), Vec3(4, 5, 6)
    for result in (v + w, v - w, v * w, v * 2, 2 * v, v / 2, -v):
        assert result is not v and result is not w
    assert components(v) == (1, 2, 3) and components(w) == (4, 5, 6)


@pytest.mark.parametrize("update, expected", [
    (lambda v: v.__iadd__(Vec3(1, 1, 1)), (2, 3, 4)),
    (lambda v: v.__isub__(Vec3(1, 1, 1)), (0, 1, 2)),
])
def test_in_place_operators_change_and_return_the_same_object(update, expected):
    v = Vec3(1, 2, 3)
    assert update(v) is v
    assert components(v) == expected


def test_augmented_addition_is_seen_through_every_name():
    v = Vec3(1, 2, 3)
    w = v
    v += Vec3(1, 1, 1)
    assert v is w and components(w) == (2, 3, 4)
    v -= Vec3(2, 2, 2)
    assert v is w and components(w) == (0, 1, 2)
    v = v + Vec3(1, 1, 1)
    assert v is not w and components(w) == (0, 1, 2)


@pytest.mark.parametrize("update", [lambda v: v.__imul__(2), lambda v: v.__itruediv__(2)], ids=["imul", "itruediv"])
def test_no_in_place_multiplication_or_division(update):
    with pytest.raises(AttributeError):
        update(Vec3(1, 2, 3))


def test_augmented_multiplication_rebinds():
    v = Vec3(1, 2, 3)
    old = v
    v *= 2
    assert v is not old
    assert components(v) == (2, 4, 6) and components(old) == (1, 2, 3)
    v /= 2
    assert components(v) == (1, 2, 3)


@pytest.mark.parametrize("name, operand", [
    ("__add__", 1), ("__add__", None), ("__add__", (1, 2, 3)),
    ("__sub__", 1.0), ("__sub__", None),
    ("__iadd__", 1), ("__iadd__", None),
    ("__isub__", [1, 2, 3]),
    ("__rmul__", Vec3(1, 1, 1)), ("__rmul__", None),
    ("__mul__", None), ("__mul__", "2"),
    ("__truediv__", Vec3(1, 1, 1)), ("__truediv__", None),
])
def test_unconvertible_operand_gives_not_implemented(name, operand):
    v = Vec3(1, 2, 3)
    assert getattr(v, name)(operand) is NotImplemented
    assert components(v) == (1, 2, 3)


@pytest.mark.parametrize("operation", [
    lambda v: v + 1, lambda v: 1 + v, lambda v: v - 1, lambda v: 1 - v, lambda v: 1 / v,
    lambda v: v / Vec3(1, 1, 1), lambda v: v + None, lambda v: v * None, lambda v: None * v,
    lambda v: v @ v, lambda v: v < v, lambda v: v[0], lambda v: len(v), lambda v: iter(v),
], ids=["v+1", "1+v", "v-1", "1-v", "1/v", "v/w", "v+None", "v*None", "None*v", "v@v", "v<v", "index", "len",
        "iter"])
def test_unsupported_operations_raise_type_error(operation):
    with pytest.raises(TypeError):
        operation(Vec3(1, 2, 3))


def test_augmented_assignment_with_unsupported_operand_keeps_the_value():
    v = Vec3(1, 2, 3)
    with pytest.raises(TypeError):
        v += 1
    assert components(v) == (1, 2, 3)


class Reflecting:
    """Takes part in an operation only after Vec3 has declined it."""

    def __radd__(self, other):
        return "radd"

    def __rmul__(self, other):
        return "rmul"

    def __rtruediv__(self, other):
        return "rtruediv"

    def __mul__(self, other):
        return "mul"


@pytest.mark.parametrize("operation, expected", [
    (lambda v, r: v + r, "radd"),
    (lambda v, r: v * r, "rmul"),
    (lambda v, r: v / r, "rtruediv"),
    (lambda v, r: r * v, "mul"),
])
def test_not_implemented_falls_back_to_the_other_operand(operation, expected):
    assert operation(Vec3(1, 2, 3), Reflecting()) == expected


def test_equality_is_identity():
    v = Vec3(1, 2, 3)
    assert v == v
    assert not (Vec3(1, 2, 3) == Vec3(1, 2, 3))
    assert Vec3(1, 2, 3) != Vec3(1, 2, 3)
    assert len({Vec3(1, 2, 3), Vec3(1, 2, 3), v, v}) == 3
