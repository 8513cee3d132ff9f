// Scrambling from one buffer into another, for writers that keep their bytes as they are: the
// same bytes as rec_scramble (include/objdb/rec_data.h) leaves in place, without the second
// pass that would restore the caller's buffer.
#pragma once

#include <cstdint>

// Writes the scrambled form of count bytes at from into to (the two must not overlap unless
// they are the same buffer).
void rec_scramble_copy(const void* from, void* to, int32_t count);
