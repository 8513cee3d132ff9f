// The memory an index build may use to hold back the entries whose leaves are not in the node
// cache (rec_index_build.cc): OBJDB_INDEX_BUILD_KB gives it in KiB, read when a build starts and
// shared by the keys of the new index file; REC_INDEX_BUILD_DEFAULT_KB when unset, not a number
// or over REC_INDEX_BUILD_MAX_KB (the rule of every size setting, rec_size_setting.h); 0 holds
// nothing back.
#pragma once

#include <cstdint>

constexpr const char* REC_INDEX_BUILD_VARIABLE = "OBJDB_INDEX_BUILD_KB";
constexpr int32_t REC_INDEX_BUILD_DEFAULT_KB = 32768;
constexpr int32_t REC_INDEX_BUILD_MAX_KB = 1024 * 1024;
