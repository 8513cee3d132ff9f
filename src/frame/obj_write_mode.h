// The library-wide write mode flag (a copy of the served object file's write mode).
#pragma once

#include <cstdint>

extern "C" int32_t current_write_mode;
