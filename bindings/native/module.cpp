#include <pybind11/pybind11.h>

// The compiled part of the tessor package. It links the same engine library as
// tspy, so the engine's state is shared with it, and classes registered here
// and in tspy are known to both through pybind11's registry.
PYBIND11_MODULE(_native, m) { m.doc() = "Compiled parts of the tessor package, on the engine that tspy uses"; }
