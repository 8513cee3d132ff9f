// For tests that make each read of a file fail in turn: while one of these lives, the data read
// cache has no memory, so every record read is a transfer of the file layer.
#pragma once

#include <cstdlib>

#include "engine/data/rec_data_cache.h"

struct record_cache_off {
  record_cache_off() {
    setenv(REC_DATA_CACHE_VARIABLE, "0", 1);
    rec_data_cache_free();
  }
  ~record_cache_off() {
    unsetenv(REC_DATA_CACHE_VARIABLE);
    rec_data_cache_free();
  }
  record_cache_off(const record_cache_off&) = delete;
  record_cache_off& operator=(const record_cache_off&) = delete;
};
