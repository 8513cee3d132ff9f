// Cache sizes set from the environment: a whole number of KiB, or the default.
#pragma once

#include <cstdint>

// The value of the environment variable named variable when it is a number 0 to max_kb, else
// fallback_kb (unset, empty, not a number, or too large).
int32_t rec_size_setting_kb(const char* variable, int32_t fallback_kb, int32_t max_kb);
