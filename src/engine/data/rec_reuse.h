// Reuse bookkeeping of deleted fixed-length record space: the helper the keyed write shares
// with it (the operations themselves are declared in include/objdb/rec_data.h).
#pragma once

#include <cstdint>

#include "engine/data/rec_session.h"

// The 1-based number of the fixed-length record at address by the position mapping, or 0 when
// address is not the start of one of the file's records.
int32_t rec_record_number_at(const rec_file_slot* slot, int32_t address);
