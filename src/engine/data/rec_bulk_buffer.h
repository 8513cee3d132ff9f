// The size of the buffers through which bulk work moves the records of a data file in large
// transfers: the compaction reads the record area and writes the moved records through one of
// each. OBJDB_BULK_BUFFER_KB gives the size in KiB of one buffer (read when the work starts),
// REC_BULK_BUFFER_DEFAULT_KB when unset, not a number or over REC_BULK_BUFFER_MAX_KB (the rule of
// every size setting, rec_size_setting.h); a smaller setting is raised to REC_BULK_BUFFER_MIN_KB,
// which holds the longest record a data file can hold.
#pragma once

#include <cstdint>

constexpr const char* REC_BULK_BUFFER_VARIABLE = "OBJDB_BULK_BUFFER_KB";
constexpr int32_t REC_BULK_BUFFER_DEFAULT_KB = 1024;
constexpr int32_t REC_BULK_BUFFER_MIN_KB = 72;  // a 3-byte record header and a 65535-byte body
constexpr int32_t REC_BULK_BUFFER_MAX_KB = 256 * 1024;

// The size of one bulk buffer in bytes, from the setting.
int32_t rec_bulk_buffer_bytes();
