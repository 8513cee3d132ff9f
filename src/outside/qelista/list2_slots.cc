// Slot lists: two list2 lists used as a table from key text to value text, item i of the keys
// pairing with item i of the values. Keys compare exactly; registering a key again replaces its
// value in place, so a key is never held twice.
#include "list2_store.h"
#include "qelista.h"

namespace {

// Both lists of a slot list, when the handles name two different lists of equal length.
bool find_pair(int32_t keys, int32_t values, list2_entry** key_list, list2_entry** value_list) {
  if (keys == values) return false;
  *key_list = list2_find(keys);
  *value_list = list2_find(values);
  return *key_list != nullptr && *value_list != nullptr &&
         (*key_list)->count == (*value_list)->count;
}

}  // namespace

int list2_add_slot_value(int32_t keys, int32_t values, const char* key, const char* value,
                         int32_t reserved) {
  (void)reserved;
  list2_entry* key_list;
  list2_entry* value_list;
  if (key == nullptr || value == nullptr || !find_pair(keys, values, &key_list, &value_list)) {
    return QELISTA_FAILED;
  }
  int32_t index = list2_index_of(key_list, key);
  if (index >= 0) {
    return list2_replace_copy(value_list, index, value) ? QELISTA_DONE : QELISTA_FAILED;
  }
  if (!list2_insert_copy(key_list, key_list->count, key)) return QELISTA_FAILED;
  if (!list2_insert_copy(value_list, value_list->count, value)) {
    list2_remove_at(key_list, key_list->count - 1);
    return QELISTA_FAILED;
  }
  return QELISTA_DONE;
}

const char* list2_get_slot_value(int32_t keys, int32_t values, const char* key,
                                 const char** out) {
  if (out != nullptr) *out = nullptr;
  list2_entry* key_list;
  list2_entry* value_list;
  if (key == nullptr || !find_pair(keys, values, &key_list, &value_list)) return nullptr;
  int32_t index = list2_index_of(key_list, key);
  if (index < 0) return nullptr;
  if (out != nullptr) *out = value_list->items[index];
  return value_list->items[index];
}

int list2_delete_slot(int32_t keys, int32_t values, const char* key) {
  list2_entry* key_list;
  list2_entry* value_list;
  if (key == nullptr || !find_pair(keys, values, &key_list, &value_list)) return QELISTA_FAILED;
  int32_t index = list2_index_of(key_list, key);
  if (index < 0) return QELISTA_FAILED;
  list2_remove_at(key_list, index);
  list2_remove_at(value_list, index);
  return QELISTA_DONE;
}
