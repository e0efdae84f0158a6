"""Runs one labelled ```python block of the README or the guide as a program of
its own, read from the document itself so that the test runs what a reader
sees. Run by test_docs (the walkthrough), test_model_matrix (the model matrices
block), test_contexts (the share groups block), test_window_glfw (the window
block), test_qt (the Qt block) and test_batch (the batch blocks, whose worker
processes import this module again by its path); what it prints is the block's
own.

    python3 doc_snippet.py DOCUMENT LABEL      e.g. README.md transforms
"""

import sys

from docs_snippets import snippet


def main(document, label):
    code = compile(snippet(document, label), f"{document}[{label}]", "exec")
    sys.argv = sys.argv[:1]  # the block sees no arguments, as when it is run on its own
    exec(code, {"__name__": "__main__"})


if __name__ == "__main__":
    main(*sys.argv[1:])
