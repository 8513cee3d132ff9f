// Scrambling from one buffer into another, for writers that keep their bytes as they are: the
// same bytes as rec_scramble (include/objdb/rec_data.h) leaves in place, without the second
// pass that would restore the caller's buffer.
#pragma once

#include <cstdint>

// Scrambling works on blocks of this many bytes, each alone; the 0-7 bytes after a buffer's last
// whole block are XORed by their place after it.
constexpr int32_t REC_SCRAMBLE_BLOCK_BYTES = 8;

// The 0-7 bytes after a buffer's last whole block, at p, scrambled or unscrambled in place (the
// XOR is its own inverse): what rec_scramble and rec_unscramble do to them, without the call.
inline void rec_scramble_tail(uint8_t* p, int32_t count) {
  uint8_t c = 0;
  for (int32_t i = 0; i < count; ++i) {
    c = static_cast<uint8_t>(c + 0x11);
    p[i] ^= c;
  }
}

// The same for count bytes after a last whole block at from, written to to: each byte is XORed
// on its way, so that no store of a byte is loaded again at once.
inline void rec_scramble_tail_copy(const uint8_t* from, uint8_t* to, int32_t count) {
  uint8_t c = 0;
  for (int32_t i = 0; i < count; ++i) {
    c = static_cast<uint8_t>(c + 0x11);
    to[i] = static_cast<uint8_t>(from[i] ^ c);
  }
}

// Writes the scrambled form of count bytes at from into to (the two must not overlap unless
// they are the same buffer).
void rec_scramble_copy(const void* from, void* to, int32_t count);

// Writes the unscrambled form of count bytes at from into to, one transfer's unit: the bytes
// rec_unscramble leaves in place, without copying them first.
void rec_unscramble_copy(const void* from, void* to, int32_t count);

// Bytes past a run that rec_unscramble_run_over may write.
constexpr int32_t REC_UNSCRAMBLE_OVERRUN = 64;

// Writes the unscrambled form of the whole blocks of count bytes (a multiple of 8) at from into
// to, eight blocks at a time: up to REC_UNSCRAMBLE_OVERRUN - 8 bytes past count are read from
// from and written to to as well, with bytes of no meaning, so both must have that room and
// whatever to holds there is written again afterwards by the caller.
void rec_unscramble_run_over(const uint8_t* from, uint8_t* to, int32_t count);
