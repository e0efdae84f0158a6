"""Writes the type stubs of the tspy module with pybind11-stubgen.

    PYTHONPATH=build/dev/bindings python3 scripts/generate_stubs.py [OUTPUT_DIR]

OUTPUT_DIR defaults to bindings/, where the stubs are checked in and installed
from. Run it after changing the bindings: tests/python/test_stubs.py fails while
the checked-in stubs differ from what this writes.

pybind11-stubgen reads the signatures pybind11 writes into the docstrings. A few
of them are not Python and are rewritten first:
- a method registered before the class of one of its parameters names that
  class by its engine name (`TS::frame_t`); the stubs name the Python class;
- the uniform setters for GLM types without a Python class (vec2, vec4, mat2,
  mat3, and lists of vec2 and vec4) are left out: no Python value reaches them,
  so the stubs list only what a caller can pass;
- an argument whose name has a space ("background color") cannot be passed by
  keyword from ordinary Python code, so it becomes positional-only;
- a shared handle with the default None is annotated `T | None`;
- a buffer-protocol argument also names numpy's arrays, which declare the
  buffer protocol to type checkers only from Python 3.12 on.
pybind11-stubgen also takes any class named `Buffer` for typing_extensions.Buffer
(the name older pybind11 gave to buffer-protocol arguments); tspy.Buffer stays
tspy.Buffer here.
"""

import re
import sys
from pathlib import Path

from pybind11_stubgen import CLIArgs, Printer, Writer, arg_parser, run, stub_parser_from_args
from pybind11_stubgen.structs import Function, Identifier, QualifiedName, ResolvedType

ROOT = Path(__file__).resolve().parent.parent
MODULE = "tspy"

ENGINE_NAME = re.compile(r"\bTS::(?:Utils::)?(\w+_t(?:::\w+_t)*)")
GLM_WITHOUT_PYTHON_CLASS = re.compile(r"\bglm::(?:vec|mat)<[^<>]*>")
SPACED_ARGUMENT = re.compile(r"(?<=[(,] )(\w+(?: \w+)+)(?=: )")
NONE_DEFAULT = re.compile(r"(?<=: )([\w.]+) = None\b")
UNREACHABLE = "typing.Never"
BUFFER_PROTOCOL = re.compile(r"\b(?:typing_extensions|collections\.abc)\.Buffer\b")


def python_name(engine_name):
    """tspy.ShaderProg.UniformVariable for shader_prog_t::uniform_variable_t."""
    import tspy

    parts = ["".join(word.capitalize() for word in part[:-2].split("_")) for part in engine_name.split("::")]
    scope = tspy
    for part in parts:
        scope = getattr(scope, part)  # an AttributeError here: an engine class with no Python class
    return ".".join([MODULE] + parts)


def python_signature(line):
    line = ENGINE_NAME.sub(lambda match: python_name(match.group(1)), line)
    line = GLM_WITHOUT_PYTHON_CLASS.sub(UNREACHABLE, line)
    line = BUFFER_PROTOCOL.sub("typing_extensions.Buffer | numpy.ndarray[typing.Any, typing.Any]", line)
    return NONE_DEFAULT.sub(r"\1 | None = None", line)


class TessorSignatures:
    """Put first among the parser's bases, so that its rewriting comes first."""

    def parse_function_docstring(self, func_name, doc_lines):
        spaced = set()

        def rename(match):
            spaced.add(match.group(1).replace(" ", "_"))
            return match.group(1).replace(" ", "_")

        lines = [SPACED_ARGUMENT.sub(rename, python_signature(line)) for line in doc_lines]
        functions = [function for function in super().parse_function_docstring(func_name, lines)
                     if not any(UNREACHABLE in str(arg.annotation) for arg in function.args)]
        for function in functions:
            mark_positional_only(function, spaced)
        return functions

    def parse_annotation_str(self, annotation_str):
        if annotation_str.strip() == f"{MODULE}.Buffer":
            return ResolvedType(name=QualifiedName((Identifier("Buffer"),)))
        return super().parse_annotation_str(annotation_str)


def mark_positional_only(function: Function, names):
    last = max((i for i, arg in enumerate(function.args) if arg.name in names), default=-1)
    for arg in function.args[: last + 1]:
        arg.pos_only = True


class TessorPrinter(Printer):
    def print_function(self, func):
        lines = super().print_function(func)
        # A method taking py::args (Buffer.set_vertices takes what Buffer() takes)
        # comes without an annotation, which strict type checking refuses.
        lines[0] = lines[0].replace("*args)", "*args: typing.Any)", 1)
        # pybind11-stubgen writes the "/" only before a later argument that is not
        # positional-only; here the last argument is one.
        if func.args and all(arg.pos_only for arg in func.args):
            args = ", ".join(self.print_argument(arg) for arg in func.args)
            lines[0] = lines[0].replace(f"def {func.name}({args})", f"def {func.name}({args}, /)", 1)
        return lines


def generate(output_dir):
    args = arg_parser().parse_args(["--exit-code", MODULE], namespace=CLIArgs())
    standard = type(stub_parser_from_args(args))
    parser = type("TessorStubParser", (TessorSignatures, standard), {})()
    run(parser, TessorPrinter(invalid_expr_as_ellipses=True), [MODULE], str(output_dir), root_suffix=None,
        dry_run=False, writer=Writer(stub_ext="pyi"))
    return Path(output_dir) / f"{MODULE}.pyi"


if __name__ == "__main__":
    print(generate(sys.argv[1] if len(sys.argv) > 1 else ROOT / "bindings"))
