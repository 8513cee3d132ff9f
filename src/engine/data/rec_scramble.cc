// Byte scrambling of records and key nodes: one TEA cycle (sum = DELTA) per 8-byte block of a
// transfer, the remaining 0-7 bytes XORed with 0x11, 0x22, ... Blocks restart at the start of
// every buffer, so the stored bytes depend on how data are cut into transfers.
//
// Blocks are independent of each other, so on little-endian hosts eight of them go through the
// cycle at once in vector registers (the two words of each block are little-endian, as the
// host's); other hosts take them one by one with explicit little-endian loads and stores. Both
// give the same bytes. The key is copied into locals first: the buffer's bytes may alias it as
// far as the compiler knows, and reloading it every block halves the speed.
#include "engine/data/rec_scramble.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "engine/data/data_file_format.h"
#include "engine/data/rec_scramble_key.h"
#include "objdb/rec_data.h"

namespace {

constexpr uint32_t REC_TEA_DELTA = 0x9E3779B9u;
constexpr int REC_SCRAMBLE_BLOCK = REC_SCRAMBLE_BLOCK_BYTES;

struct tea_key {
  uint32_t k0, k1, k2, k3;
};

tea_key key_in_use() {
  return {rec_scramble_key[0], rec_scramble_key[1], rec_scramble_key[2], rec_scramble_key[3]};
}

template <typename W>
W tea_mix(W v, W ka, W kb) {
  return ((v << 4) + ka) ^ (v + REC_TEA_DELTA) ^ ((v >> 5) + kb);
}

// One block from `from` to `to` (which may be the same bytes).
void scramble_block(const uint8_t* from, uint8_t* to, const tea_key& k) {
  uint32_t y = rec_get_u32(from);
  uint32_t z = rec_get_u32(from + 4);
  y += tea_mix(z, k.k0, k.k1);
  z += tea_mix(y, k.k2, k.k3);
  rec_put_u32(to, y);
  rec_put_u32(to + 4, z);
}

void unscramble_block(const uint8_t* from, uint8_t* to, const tea_key& k) {
  uint32_t y = rec_get_u32(from);
  uint32_t z = rec_get_u32(from + 4);
  z -= tea_mix(y, k.k2, k.k3);
  y -= tea_mix(z, k.k0, k.k1);
  rec_put_u32(to, y);
  rec_put_u32(to + 4, z);
}

// Eight blocks (64 bytes) at once: the y words of four blocks in one vector, their z words in
// another, twice over.
typedef uint32_t words4 __attribute__((vector_size(16)));
constexpr int REC_WIDE_BYTES = 64;

void split_words(const uint8_t* from, words4* y, words4* z) {
  words4 a, b;
  std::memcpy(&a, from, 16);
  std::memcpy(&b, from + 16, 16);
  *y = __builtin_shufflevector(a, b, 0, 2, 4, 6);
  *z = __builtin_shufflevector(a, b, 1, 3, 5, 7);
}

void join_words(words4 y, words4 z, uint8_t* to) {
  words4 a = __builtin_shufflevector(y, z, 0, 4, 1, 5);
  words4 b = __builtin_shufflevector(y, z, 2, 6, 3, 7);
  std::memcpy(to, &a, 16);
  std::memcpy(to + 16, &b, 16);
}

// Four blocks (32 bytes) at once, for the last blocks of a short run.
constexpr int REC_QUAD_BYTES = 32;

template <bool forwards>
void quad_blocks(const uint8_t* from, uint8_t* to, const tea_key& k) {
  const words4 k0 = {k.k0, k.k0, k.k0, k.k0}, k1 = {k.k1, k.k1, k.k1, k.k1};
  const words4 k2 = {k.k2, k.k2, k.k2, k.k2}, k3 = {k.k3, k.k3, k.k3, k.k3};
  words4 y, z;
  split_words(from, &y, &z);
  if (forwards) {
    y += tea_mix(z, k0, k1);
    z += tea_mix(y, k2, k3);
  } else {
    z -= tea_mix(y, k2, k3);
    y -= tea_mix(z, k0, k1);
  }
  join_words(y, z, to);
}

template <bool forwards>
void wide_blocks(const uint8_t* from, uint8_t* to, const tea_key& k) {
  const words4 k0 = {k.k0, k.k0, k.k0, k.k0}, k1 = {k.k1, k.k1, k.k1, k.k1};
  const words4 k2 = {k.k2, k.k2, k.k2, k.k2}, k3 = {k.k3, k.k3, k.k3, k.k3};
  words4 y1, z1, y2, z2;
  split_words(from, &y1, &z1);
  split_words(from + 32, &y2, &z2);
  if (forwards) {
    y1 += tea_mix(z1, k0, k1);
    y2 += tea_mix(z2, k0, k1);
    z1 += tea_mix(y1, k2, k3);
    z2 += tea_mix(y2, k2, k3);
  } else {
    z1 -= tea_mix(y1, k2, k3);
    z2 -= tea_mix(y2, k2, k3);
    y1 -= tea_mix(z1, k0, k1);
    y2 -= tea_mix(z2, k0, k1);
  }
  join_words(y1, z1, to);
  join_words(y2, z2, to + 32);
}

// The tail: bytes after the last whole block, XORed with 0x11, 0x22, ...
void xor_tail(const uint8_t* from, uint8_t* to, int32_t n) {
  if (from != to) {
    rec_scramble_tail_copy(from, to, n);
  } else {
    rec_scramble_tail(to, n);
  }
}

template <bool forwards>
void transform(const uint8_t* from, uint8_t* to, int32_t count) {
  const tea_key k = key_in_use();
  int32_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    for (; count - i >= REC_WIDE_BYTES; i += REC_WIDE_BYTES) {
      wide_blocks<forwards>(from + i, to + i, k);
    }
  }
  for (; count - i >= REC_SCRAMBLE_BLOCK; i += REC_SCRAMBLE_BLOCK) {
    if (forwards) {
      scramble_block(from + i, to + i, k);
    } else {
      unscramble_block(from + i, to + i, k);
    }
  }
  xor_tail(from + i, to + i, count - i);
}

}  // namespace

void rec_scramble(void* buffer, int32_t count) {
  if (buffer == nullptr || count <= 0) return;
  auto* p = static_cast<uint8_t*>(buffer);
  transform<true>(p, p, count);
}

void rec_unscramble(void* buffer, int32_t count) {
  if (buffer == nullptr || count <= 0) return;
  auto* p = static_cast<uint8_t*>(buffer);
  transform<false>(p, p, count);
}

void rec_scramble_copy(const void* from, void* to, int32_t count) {
  if (from == nullptr || to == nullptr || count <= 0) return;
  transform<true>(static_cast<const uint8_t*>(from), static_cast<uint8_t*>(to), count);
}

void rec_unscramble_copy(const void* from, void* to, int32_t count) {
  if (from == nullptr || to == nullptr || count <= 0) return;
  transform<false>(static_cast<const uint8_t*>(from), static_cast<uint8_t*>(to), count);
}

void rec_unscramble_run_over(const uint8_t* from, uint8_t* to, int32_t count) {
  if (from == nullptr || to == nullptr || count <= 0) return;
  const tea_key k = key_in_use();
  if constexpr (std::endian::native == std::endian::little) {
    // Eight blocks at a time; the last one to seven as eight, four or one, whichever does the
    // fewest blocks past count.
    int32_t i = 0;
    for (; count - i >= REC_WIDE_BYTES; i += REC_WIDE_BYTES) wide_blocks<false>(from + i, to + i, k);
    const int32_t rest = count - i;
    if (rest > REC_QUAD_BYTES) {
      wide_blocks<false>(from + i, to + i, k);
    } else if (rest > REC_SCRAMBLE_BLOCK) {
      quad_blocks<false>(from + i, to + i, k);
    } else if (rest > 0) {
      unscramble_block(from + i, to + i, k);
    }
  } else {
    for (int32_t i = 0; i < count; i += REC_SCRAMBLE_BLOCK) unscramble_block(from + i, to + i, k);
  }
}
