// Assertion reporting as a build with NDEBUG compiles it, whatever this
// build's type.
#ifndef NDEBUG
#define NDEBUG
#endif
#include "../../platform/assert/Assert.cpp"
