// The bulk buffer size setting (rec_bulk_buffer.h).
#include "engine/data/rec_bulk_buffer.h"

#include <cstdlib>

int32_t rec_bulk_buffer_bytes() {
  const char* text = std::getenv(REC_BULK_BUFFER_VARIABLE);
  int64_t kb = REC_BULK_BUFFER_DEFAULT_KB;
  if (text != nullptr && *text != '\0') {
    int64_t value = 0;
    for (const char* p = text; *p != '\0'; ++p) {
      if (*p < '0' || *p > '9') return REC_BULK_BUFFER_DEFAULT_KB * 1024;
      if (value <= REC_BULK_BUFFER_MAX_KB) value = value * 10 + (*p - '0');
    }
    kb = value;
  }
  if (kb < REC_BULK_BUFFER_MIN_KB) kb = REC_BULK_BUFFER_MIN_KB;
  if (kb > REC_BULK_BUFFER_MAX_KB) kb = REC_BULK_BUFFER_MAX_KB;
  return static_cast<int32_t>(kb * 1024);
}
