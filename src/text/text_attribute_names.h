// The attribute names an import into a new object file has written for its current object, so
// that a repeated name is recognised without reading the object's attributes back from the
// file. In a new object file every attribute of the current object was written by this import
// since its object line, so the names written are exactly the names the file holds for it.
//
// Names are kept with their letters folded as the attribute lookup compares them (A-Z as a-z),
// up to TEXT_NAMES_MAX_BYTES for one object; past that the table no longer knows every name and
// says so, and the reader asks the file instead.
#pragma once

#include <cstdint>

constexpr int32_t TEXT_NAMES_MAX_BYTES = 256 * 1024;  // folded names of one object, with ends

struct text_attribute_names {
  char* bytes;         // the folded names, each ended by a zero byte
  int32_t used;
  int32_t capacity;
  uint32_t* hashes;    // per name, of its folded bytes
  int32_t* offsets;    // per name, where it starts in bytes
  int32_t count;
  int32_t slots;       // room in hashes and offsets
  bool incomplete;     // a name could not be kept: the table no longer holds every name
};

// What text_names_find knows of a name.
enum text_name_answer { TEXT_NAME_ABSENT = 0, TEXT_NAME_PRESENT = 1, TEXT_NAME_UNKNOWN = 2 };

void text_names_init(text_attribute_names* names);
void text_names_free(text_attribute_names* names);
// Forgets every name: a new object begins.
void text_names_clear(text_attribute_names* names);
// Keeps name; when it cannot be kept (the bound, no memory) the table becomes incomplete.
void text_names_add(text_attribute_names* names, const char* name);
// Whether an attribute of that name (letter case aside) was kept.
text_name_answer text_names_find(const text_attribute_names* names, const char* name);
