// Assertion reporting as a build without NDEBUG compiles it, whatever this
// build's type.
#undef NDEBUG
#include "../../platform/assert/Assert.cpp"
