// The table of list2 lists, shared by the list operations (list2.cc) and the slot-list
// operations (list2_slots.cc). A list is a growable array of separately allocated texts.
#ifndef QELISTA_LIST2_STORE_H
#define QELISTA_LIST2_STORE_H

#include <cstdint>

struct list2_entry {
  bool in_use;
  char** items;  // count texts, each allocated with malloc
  int32_t count;
  int32_t capacity;
};

// The list of a handle, or null when the handle names no list.
list2_entry* list2_find(int32_t handle);

// Inserts a copy of text before item index (0 <= index <= count); false when memory runs out.
bool list2_insert_copy(list2_entry* list, int32_t index, const char* text);

// Replaces item index by a copy of text; false (item unchanged) when memory runs out.
bool list2_replace_copy(list2_entry* list, int32_t index, const char* text);

// Removes and frees item index.
void list2_remove_at(list2_entry* list, int32_t index);

// Index of the first item equal to text, or -1.
int32_t list2_index_of(const list2_entry* list, const char* text);

#endif
