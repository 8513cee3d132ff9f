// A check that public headers serve a C caller: the caller's source is compiled as C99
// (-pedantic, warnings as errors, syntax only) with the project's include/ folder on the search
// path.
#pragma once

#include <string>

// Writes caller as dir/caller.c and compiles it with the system's cc; a compile error fails the
// running test, and a machine without cc skips it.
void expect_compiles_as_c(const std::string& dir, const char* caller);
