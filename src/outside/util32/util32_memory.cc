// Memory blocks with 32-bit handles. A fixed table holds one entry per live block; a handle is
// the entry's slot number plus a per-slot generation count, so a handle freed once no longer
// matches when its slot is reused, and freeing it again is refused instead of releasing someone
// else's block. Tests can count live blocks and make allocations fail from a chosen one on.
#include <cstdint>
#include <cstdlib>

#include "util32.h"

namespace {

struct block_entry {
  void* block;     // null when the slot is free
  int32_t handle;  // handle of the live block, 0 when free
  int32_t generation;
};

// Generations run from 0 to this, so that slot + 1 + generation * UTIL32_MAX_BLOCKS stays
// within a positive int32.
constexpr int32_t kMaxGeneration = (INT32_MAX - UTIL32_MAX_BLOCKS) / UTIL32_MAX_BLOCKS;

block_entry block_table[UTIL32_MAX_BLOCKS];
int32_t next_slot = 0;  // where the search for a free slot starts: spreads reuse over the table
int32_t live_blocks = 0;
int32_t allocations_before_failure = -1;  // negative: allocations do not fail on purpose

int32_t handle_of(int32_t slot, int32_t generation) {
  return slot + 1 + generation * UTIL32_MAX_BLOCKS;
}

// The slot of a live block's handle, or -1.
int32_t slot_of(int32_t handle) {
  if (handle <= 0) return -1;
  int32_t slot = (handle - 1) % UTIL32_MAX_BLOCKS;
  if (block_table[slot].block == nullptr || block_table[slot].handle != handle) return -1;
  return slot;
}

int32_t find_free_slot() {
  for (int32_t i = 0; i < UTIL32_MAX_BLOCKS; ++i) {
    int32_t slot = (next_slot + i) % UTIL32_MAX_BLOCKS;
    if (block_table[slot].block == nullptr) return slot;
  }
  return -1;
}

}  // namespace

void* qe_falloc(int32_t size, int32_t* handle) {
  if (handle == nullptr) return nullptr;
  *handle = 0;
  if (size <= 0 || size > UTIL32_MAX_BLOCK_SIZE) return nullptr;
  if (allocations_before_failure == 0) return nullptr;
  int32_t slot = find_free_slot();
  if (slot < 0) return nullptr;
  void* block = std::calloc(1, static_cast<size_t>(size));
  if (block == nullptr) return nullptr;
  block_entry& entry = block_table[slot];
  entry.generation = entry.generation >= kMaxGeneration ? 0 : entry.generation + 1;
  entry.block = block;
  entry.handle = handle_of(slot, entry.generation);
  next_slot = (slot + 1) % UTIL32_MAX_BLOCKS;
  *handle = entry.handle;
  ++live_blocks;
  if (allocations_before_failure > 0) --allocations_before_failure;
  return block;
}

int qe_ffree(int32_t handle) {
  int32_t slot = slot_of(handle);
  if (slot < 0) return UTIL32_E_UNKNOWN_HANDLE;
  std::free(block_table[slot].block);
  block_table[slot].block = nullptr;
  block_table[slot].handle = 0;
  --live_blocks;
  return UTIL32_OK;
}

int32_t qe_fblocks_in_use(void) { return live_blocks; }

int qe_falloc_fail_after(int32_t count) {
  allocations_before_failure = count < 0 ? -1 : count;
  return UTIL32_OK;
}
