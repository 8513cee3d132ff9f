// list2 lists: ordered lists of texts known by handles 1 to QELISTA_MAX_LISTS. Handles are
// handed out round the table, so a handle just deleted is not given again soon and a caller
// that keeps using it is refused.
#include <cstdlib>
#include <cstring>

#include "list2_store.h"
#include "qelista.h"

namespace {

constexpr int32_t kMaxItems = 1 << 28;  // keeps the array size well inside the address range

// Handle h lives in entry h - 1, so handle 1 is entry 0. Entries keep their address for the life
// of the process.
list2_entry list_table[QELISTA_MAX_LISTS];
int32_t next_slot = 0;

char* copy_text(const char* text) {
  size_t length = std::strlen(text);
  char* copy = static_cast<char*>(std::malloc(length + 1));
  if (copy != nullptr) std::memcpy(copy, text, length + 1);
  return copy;
}

// Capacity goes 0, 8, 16 and on by doubling; as 8 is a power of two it lands exactly on kMaxItems,
// so the doubling cannot overflow int32_t.
bool make_room(list2_entry* list) {
  if (list->count < list->capacity) return true;
  if (list->capacity >= kMaxItems) return false;
  int32_t capacity = list->capacity == 0 ? 8 : list->capacity * 2;
  // The result goes to a separate pointer because a failing realloc leaves the old array
  // allocated, and the list must still own it.
  void* grown = std::realloc(list->items, static_cast<size_t>(capacity) * sizeof(char*));
  if (grown == nullptr) return false;
  list->items = static_cast<char**>(grown);
  list->capacity = capacity;
  return true;
}

void clear_entry(list2_entry* list) {
  for (int32_t i = 0; i < list->count; ++i) std::free(list->items[i]);
  std::free(list->items);
  *list = list2_entry{};
}

}  // namespace

list2_entry* list2_find(int32_t handle) {
  if (handle <= 0 || handle > QELISTA_MAX_LISTS) return nullptr;
  list2_entry* list = &list_table[handle - 1];
  return list->in_use ? list : nullptr;
}

// The caller must pass an index from 0 to count and a non-null text. Both allocations come before
// the shift, so a failure leaves the items and their count as they were.
bool list2_insert_copy(list2_entry* list, int32_t index, const char* text) {
  if (!make_room(list)) return false;
  char* copy = copy_text(text);
  if (copy == nullptr) return false;
  // Opens a gap: with count 5 and index 2, the three pointers at 2 to 4 move to 3 to 5. At index
  // == count nothing moves.
  std::memmove(list->items + index + 1, list->items + index,
               static_cast<size_t>(list->count - index) * sizeof(char*));
  list->items[index] = copy;
  ++list->count;
  return true;
}

bool list2_replace_copy(list2_entry* list, int32_t index, const char* text) {
  // Copying before freeing keeps the old item when memory runs out, and lets text point into the
  // very item being replaced.
  char* copy = copy_text(text);
  if (copy == nullptr) return false;
  std::free(list->items[index]);
  list->items[index] = copy;
  return true;
}

void list2_remove_at(list2_entry* list, int32_t index) {
  std::free(list->items[index]);
  std::memmove(list->items + index, list->items + index + 1,
               static_cast<size_t>(list->count - index - 1) * sizeof(char*));
  --list->count;
}

int32_t list2_index_of(const list2_entry* list, const char* text) {
  for (int32_t i = 0; i < list->count; ++i) {
    if (std::strcmp(list->items[i], text) == 0) return i;
  }
  return -1;
}

int32_t list2_create(void) {
  for (int32_t i = 0; i < QELISTA_MAX_LISTS; ++i) {
    int32_t slot = (next_slot + i) % QELISTA_MAX_LISTS;
    if (!list_table[slot].in_use) {
      list_table[slot] = list2_entry{};
      list_table[slot].in_use = true;
      // The next search starts just past this slot, which is therefore tried last.
      next_slot = (slot + 1) % QELISTA_MAX_LISTS;
      return slot + 1;
    }
  }
  return 0;
}

int list2_delete(int32_t handle) {
  list2_entry* list = list2_find(handle);
  if (list == nullptr) return QELISTA_FAILED;
  clear_entry(list);
  return QELISTA_DONE;
}

int list2_append_to_end(int32_t handle, const char* text, int32_t reserved) {
  (void)reserved;
  list2_entry* list = list2_find(handle);
  if (list == nullptr || text == nullptr) return QELISTA_FAILED;
  return list2_insert_copy(list, list->count, text) ? QELISTA_DONE : QELISTA_FAILED;
}

// The list must already be in strcmp order, as the binary search relies on it without checking.
int list2_add_sorted(int32_t handle, const char* text, int32_t reserved) {
  (void)reserved;
  list2_entry* list = list2_find(handle);
  if (list == nullptr || text == nullptr) return QELISTA_FAILED;
  // After every item that is not greater: equal texts keep the order they were added in.
  int32_t low = 0, high = list->count;
  // Items before low are not greater than text, and items from high on are greater. Adding "b" to
  // a, b, b, d: middle 2 gives low 3, middle 3 gives high 3, so it goes in at 3, after both
  // equals.
  while (low < high) {
    int32_t middle = low + (high - low) / 2;
    if (std::strcmp(list->items[middle], text) <= 0) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return list2_insert_copy(list, low, text) ? QELISTA_DONE : QELISTA_FAILED;
}

int list2_reverse(int32_t handle) {
  list2_entry* list = list2_find(handle);
  if (list == nullptr) return QELISTA_FAILED;
  // An empty list starts with j = -1, so the loop does not run; with an odd count the middle item
  // stays put.
  for (int32_t i = 0, j = list->count - 1; i < j; ++i, --j) {
    char* item = list->items[i];
    list->items[i] = list->items[j];
    list->items[j] = item;
  }
  return QELISTA_DONE;
}

int32_t list2_length(int32_t handle) {
  const list2_entry* list = list2_find(handle);
  return list != nullptr ? list->count : QELISTA_BAD_HANDLE;
}

// The returned pointer is the list's own text, valid until that item is replaced or removed or the
// list is deleted. An empty item also gives length 0, so only the null return tells of failure.
const char* list2_get_item(int32_t handle, int32_t index, int32_t* word) {
  if (word != nullptr) *word = 0;
  const list2_entry* list = list2_find(handle);
  if (list == nullptr || index < 0 || index >= list->count) return nullptr;
  if (word != nullptr) *word = static_cast<int32_t>(std::strlen(list->items[index]));
  return list->items[index];
}

int32_t list2_copy(int32_t handle) {
  const list2_entry* source = list2_find(handle);
  if (source == nullptr) return 0;
  int32_t copy = list2_create();
  if (copy == 0) return 0;
  list2_entry* target = list2_find(copy);
  // The source pointer stays valid: the table is fixed and creating a list moves no entry.
  for (int32_t i = 0; i < source->count; ++i) {
    // Here i equals the target's count, so each insertion is an append and the order is kept.
    if (!list2_insert_copy(target, i, source->items[i])) {
      list2_delete(copy);
      return 0;
    }
  }
  return copy;
}
