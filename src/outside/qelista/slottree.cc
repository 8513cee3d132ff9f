// Slot trees: (key, value) text pairs kept in ascending key order (strcmp) in a sorted array,
// found by binary search, walked in that order. A tree refuses changes while it is being walked,
// so a callback cannot pull a pair out from under the walk.
#include <cstdlib>
#include <cstring>

#include "qelista.h"

namespace {

// A handle is resolved by find_tree to an entry of a static table, and that entry owns its array
// of pairs and the texts in them. Adding runs lower_bound once, and the index it gives serves both
// to spot an existing key and to place a new one. The walks counter links the operations: while it
// is above zero, adding and deleting fail, but reading the length and starting another walk still
// work.
struct tree_pair {
  char* key;    // malloc'd
  char* value;  // malloc'd
};

struct tree_entry {
  bool in_use;
  int32_t walks;  // walks under way (a callback may start another)
  tree_pair* pairs;
  int32_t count;
  int32_t capacity;
};

// Capacity doubles from 8, so it lands exactly on this limit after 24 doublings, well before the
// int32 could overflow.
constexpr int32_t kMaxPairs = 1 << 27;

tree_entry tree_table[QELISTA_MAX_TREES];
int32_t next_slot = 0;

tree_entry* find_tree(int32_t handle) {
  // Handles start at base + 1, which is slot 0; the base itself gives -1 and is refused.
  int32_t slot = handle - QELISTA_TREE_HANDLE_BASE - 1;
  if (slot < 0 || slot >= QELISTA_MAX_TREES) return nullptr;
  return tree_table[slot].in_use ? &tree_table[slot] : nullptr;
}

char* copy_text(const char* text) {
  size_t length = std::strlen(text);
  char* copy = static_cast<char*>(std::malloc(length + 1));
  if (copy != nullptr) std::memcpy(copy, text, length + 1);
  return copy;
}

// Index of the first pair whose key is not less than key.
int32_t lower_bound(const tree_entry* tree, const char* key) {
  // With keys a, c, e and key d: middle 1 (c) moves low to 2, middle 2 (e) moves high to 2, and 2
  // is the insertion point.
  int32_t low = 0, high = tree->count;
  while (low < high) {
    int32_t middle = low + (high - low) / 2;
    if (std::strcmp(tree->pairs[middle].key, key) < 0) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low;
}

bool make_room(tree_entry* tree) {
  if (tree->count < tree->capacity) return true;
  if (tree->capacity >= kMaxPairs) return false;
  int32_t capacity = tree->capacity == 0 ? 8 : tree->capacity * 2;
  // The result is held apart from pairs, because a failed realloc leaves the old array allocated
  // and in use.
  void* grown = std::realloc(tree->pairs, static_cast<size_t>(capacity) * sizeof(tree_pair));
  if (grown == nullptr) return false;
  tree->pairs = static_cast<tree_pair*>(grown);
  tree->capacity = capacity;
  return true;
}

}  // namespace

const char* cpairnode_info(const CPairNode* pair) { return pair != nullptr ? pair->info : nullptr; }

const char* cpairnode_value(const CPairNode* pair) {
  return pair != nullptr ? pair->value : nullptr;
}

// The search starts after the slot handed out last, which delays reuse of a deleted tree's handle.
// Returns 0 when the table is full.
int32_t slottree_create(void) {
  for (int32_t i = 0; i < QELISTA_MAX_TREES; ++i) {
    int32_t slot = (next_slot + i) % QELISTA_MAX_TREES;
    if (!tree_table[slot].in_use) {
      tree_table[slot] = tree_entry{};
      tree_table[slot].in_use = true;
      next_slot = (slot + 1) % QELISTA_MAX_TREES;
      return QELISTA_TREE_HANDLE_BASE + slot + 1;
    }
  }
  return 0;
}

int slottree_add_value(int32_t handle, const char* key, const char* value, int32_t reserved) {
  (void)reserved;
  tree_entry* tree = find_tree(handle);
  if (tree == nullptr || tree->walks > 0 || key == nullptr || value == nullptr) {
    return QELISTA_FAILED;
  }
  // Copied before the old value is freed, so running out of memory keeps the old value, and value
  // may even point into it.
  char* value_copy = copy_text(value);
  if (value_copy == nullptr) return QELISTA_FAILED;
  int32_t index = lower_bound(tree, key);
  if (index < tree->count && std::strcmp(tree->pairs[index].key, key) == 0) {
    std::free(tree->pairs[index].value);
    tree->pairs[index].value = value_copy;
    return QELISTA_DONE;
  }
  char* key_copy = copy_text(key);
  // Everything that can fail happens before the pairs are shifted, so a refused add leaves them
  // unchanged.
  if (key_copy == nullptr || !make_room(tree)) {
    std::free(key_copy);
    std::free(value_copy);
    return QELISTA_FAILED;
  }
  std::memmove(tree->pairs + index + 1, tree->pairs + index,
               static_cast<size_t>(tree->count - index) * sizeof(tree_pair));
  tree->pairs[index] = tree_pair{key_copy, value_copy};
  ++tree->count;
  return QELISTA_DONE;
}

int slottree_for_each(int32_t handle, slottree_callback callback, void* context) {
  tree_entry* tree = find_tree(handle);
  if (tree == nullptr || callback == nullptr) return QELISTA_FAILED;
  ++tree->walks;
  for (int32_t i = 0; i < tree->count; ++i) {
    // The node lasts for this one call only, so a callback must not keep its address.
    CPairNode pair{tree->pairs[i].key, tree->pairs[i].value};
    callback(&pair, context);
  }
  --tree->walks;
  return QELISTA_DONE;
}

int32_t slottree_length(int32_t handle) {
  const tree_entry* tree = find_tree(handle);
  return tree != nullptr ? tree->count : QELISTA_BAD_HANDLE;
}

int slottree_delete(int32_t handle) {
  tree_entry* tree = find_tree(handle);
  if (tree == nullptr || tree->walks > 0) return QELISTA_FAILED;
  for (int32_t i = 0; i < tree->count; ++i) {
    std::free(tree->pairs[i].key);
    std::free(tree->pairs[i].value);
  }
  std::free(tree->pairs);
  *tree = tree_entry{};
  return QELISTA_DONE;
}
