// The attribute names an import into a new object file has written for its current object, so
// that a repeated name is recognised without reading the object's attributes back from the
// file. In a new object file every attribute of the current object was written by this import
// since its object line, so the names written are exactly the names the file holds for it.
//
// Names are kept with their letters folded as the attribute lookup compares them (A-Z as a-z),
// up to TEXT_NAMES_MAX_BYTES for one object; past that the table no longer knows every name and
// says so, and the reader asks the file instead. A name is found through a hash table of open
// addressing kept at most half full, so that an object of many attributes costs time in
// proportion to their number, not to its square. The memory follows the bound: a name takes at
// least two bytes, so at most TEXT_NAMES_MAX_BYTES / 2 names are kept, with 12 bytes of entry
// each and a table of 4 bytes a slot and at most four slots a name (under 3 MiB in all).
#pragma once

#include <cstdint>

constexpr int32_t TEXT_NAMES_MAX_BYTES = 256 * 1024;  // folded names of one object, with ends

// One name kept: where its folded bytes start, the low half of its hash, and its slot in the
// table (so that a new object empties only the slots its names took).
struct text_name_entry {
  int32_t offset;
  uint32_t hash;
  int32_t slot;
};

struct text_attribute_names {
  char* bytes;               // the folded names, each ended by a zero byte
  int32_t used;
  int32_t capacity;
  text_name_entry* entries;  // per name kept, in the order kept
  int32_t count;
  int32_t room;              // entries there is room for
  int32_t* table;            // per slot: 1 + the index of the name in entries, 0 when free
  int32_t table_size;        // a power of two, at least twice count; 0 before the first name
  bool incomplete;           // a name could not be kept: the table no longer holds every name
};

// What text_names_find knows of a name.
enum text_name_answer { TEXT_NAME_ABSENT = 0, TEXT_NAME_PRESENT = 1, TEXT_NAME_UNKNOWN = 2 };

void text_names_init(text_attribute_names* names);
void text_names_free(text_attribute_names* names);
// Forgets every name: a new object begins. Costs the number of names kept, not the table size.
void text_names_clear(text_attribute_names* names);
// Keeps name; when it cannot be kept (the bound, no memory) the table becomes incomplete.
void text_names_add(text_attribute_names* names, const char* name);
// Whether an attribute of that name (letter case aside) was kept.
text_name_answer text_names_find(const text_attribute_names* names, const char* name);
