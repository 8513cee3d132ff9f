// list2_get_slot_value_n: the value of a key in a slot list read as a number and a text. The
// value is a list string whose first element is a number and whose last element is a text
// (such as "12.5\nmm" or "3\nx\nlabel"); the value is worked on in a fixed copy of
// LO_SLOT_VALUE_BYTES bytes, and a longer value is refused rather than cut, so the text out
// always is the value's true last element.
#include <cstring>

#include "objdb/objdb.h"
#include "qelista.h"
#include "util32.h"

namespace {
constexpr size_t LO_SLOT_VALUE_BYTES = 300;  // the working copy of a value, terminator included
}  // namespace

int list2_get_slot_value_n(int32_t keys, int32_t values, const char* key, double* number,
                           char* text) {
  if (key == nullptr) return 0;
  const char* value = list2_get_slot_value(keys, values, key, nullptr);
  if (value == nullptr) return 0;
  size_t length = std::strlen(value);
  if (length >= LO_SLOT_VALUE_BYTES) return 0;

  char rest[LO_SLOT_VALUE_BYTES];
  char first[LO_SLOT_VALUE_BYTES];
  char last[LO_SLOT_VALUE_BYTES];
  std::memcpy(rest, value, length + 1);
  list_pop_first_n(rest, first, sizeof first);
  list_pop_last_n(rest, last, sizeof last);  // leaves last empty when nothing is left
  if (text != nullptr) std::memcpy(text, last, std::strlen(last) + 1);

  double read = 0;
  if (convert_todouble(first, &read) != UTIL32_OK) return 0;
  if (number != nullptr) *number = read;
  return 1;
}
