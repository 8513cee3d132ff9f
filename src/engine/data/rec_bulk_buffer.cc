// The bulk buffer size setting (rec_bulk_buffer.h).
#include "engine/data/rec_bulk_buffer.h"

#include "engine/data/rec_size_setting.h"

int32_t rec_bulk_buffer_bytes() {
  int32_t kb = rec_size_setting_kb(REC_BULK_BUFFER_VARIABLE, REC_BULK_BUFFER_DEFAULT_KB,
                                   REC_BULK_BUFFER_MAX_KB);
  if (kb < REC_BULK_BUFFER_MIN_KB) kb = REC_BULK_BUFFER_MIN_KB;
  // Fits int32_t because of the cap: at most 262144 * 1024 = 268435456; the floor gives 73728,
  // above the 65538 needed.
  return kb * 1024;
}
