// Reading a cache size in KiB from the environment.
#include "engine/data/rec_size_setting.h"

#include <cstdlib>

// Accumulates decimal digits by hand, so a sign, space or unit suffix anywhere yields the
// fallback.
int32_t rec_size_setting_kb(const char* variable, int32_t fallback_kb, int32_t max_kb) {
  const char* text = std::getenv(variable);
  if (text == nullptr || *text == '\0') return fallback_kb;
  int64_t value = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return fallback_kb;
    value = value * 10 + (*p - '0');
    // Testing after each digit stops long input before value can overflow.
    if (value > max_kb) return fallback_kb;
  }
  return int32_t(value);
}
