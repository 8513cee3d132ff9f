// Byte scrambling of records and key nodes: one TEA cycle (sum = DELTA) per 8-byte block of a
// transfer, the remaining 0-7 bytes XORed with 0x11, 0x22, ... Blocks restart at the start of
// every buffer, so the stored bytes depend on how data are cut into transfers.
#include <cstdint>

#include "engine/data/data_file_format.h"
#include "engine/data/rec_scramble_key.h"
#include "objdb/rec_data.h"

static constexpr uint32_t REC_TEA_DELTA = 0x9E3779B9u;
static constexpr int REC_SCRAMBLE_BLOCK = 8;

static uint32_t tea_mix(uint32_t v, uint32_t ka, uint32_t kb) {
  return ((v << 4) + ka) ^ (v + REC_TEA_DELTA) ^ ((v >> 5) + kb);
}

static void xor_tail(uint8_t* p, int32_t n) {
  uint8_t c = 0;
  for (int32_t i = 0; i < n; ++i) {
    c = static_cast<uint8_t>(c + 0x11);
    p[i] ^= c;
  }
}

void rec_scramble(void* buffer, int32_t count) {
  if (buffer == nullptr || count <= 0) return;
  auto* p = static_cast<uint8_t*>(buffer);
  const uint32_t* k = rec_scramble_key;
  int32_t i = 0;
  for (; count - i >= REC_SCRAMBLE_BLOCK; i += REC_SCRAMBLE_BLOCK) {
    uint32_t y = rec_data_get_u32(p + i);
    uint32_t z = rec_data_get_u32(p + i + 4);
    y += tea_mix(z, k[0], k[1]);
    z += tea_mix(y, k[2], k[3]);
    rec_data_put_u32(p + i, y);
    rec_data_put_u32(p + i + 4, z);
  }
  xor_tail(p + i, count - i);
}

void rec_unscramble(void* buffer, int32_t count) {
  if (buffer == nullptr || count <= 0) return;
  auto* p = static_cast<uint8_t*>(buffer);
  const uint32_t* k = rec_scramble_key;
  int32_t i = 0;
  for (; count - i >= REC_SCRAMBLE_BLOCK; i += REC_SCRAMBLE_BLOCK) {
    uint32_t y = rec_data_get_u32(p + i);
    uint32_t z = rec_data_get_u32(p + i + 4);
    z -= tea_mix(y, k[2], k[3]);
    y -= tea_mix(z, k[0], k[1]);
    rec_data_put_u32(p + i, y);
    rec_data_put_u32(p + i + 4, z);
  }
  xor_tail(p + i, count - i);
}
