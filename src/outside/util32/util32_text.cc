// Small text services: the empty-value marker, trimming blanks in place, and an ASCII
// lower-case copy (locale-free, so keyword tests behave the same under any locale).
#include <cstring>

#include "util32.h"

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

int str_no_value(const char* text) { return (text == nullptr || text[0] == '\0') ? 1 : 0; }

// Only spaces and tabs are trimmed, so a trailing newline stops the trim. The end is cut first: an
// all-blank text is already empty when the front is scanned.
int text_remove_initial_and_trailing_blanks(char* text) {
  if (text == nullptr) return UTIL32_E_NULL_ARGUMENT;
  size_t length = std::strlen(text);
  while (length > 0 && is_blank(text[length - 1])) --length;
  text[length] = '\0';
  size_t start = 0;
  while (start < length && is_blank(text[start])) ++start;
  // The ranges can overlap, hence memmove; the + 1 carries the terminator. For "  ab " length is 4
  // and start 2, so 3 bytes move.
  if (start > 0) std::memmove(text, text + start, length - start + 1);
  return UTIL32_OK;
}

// Takes no size: buffer must hold strlen(text) + 1 bytes.
int text_to_lower_new(const char* text, char* buffer) {
  if (text == nullptr || buffer == nullptr) return UTIL32_E_NULL_ARGUMENT;
  size_t i = 0;
  for (; text[i] != '\0'; ++i) buffer[i] = ascii_lower(text[i]);
  buffer[i] = '\0';
  return UTIL32_OK;
}

int text_to_lower_copy(const char* text, char* buffer, int32_t buffer_size) {
  if (text == nullptr || buffer == nullptr) return UTIL32_E_NULL_ARGUMENT;
  if (buffer_size <= 0) return UTIL32_E_TOO_LONG;
  size_t length = std::strlen(text);
  // Equality fails too, as the terminator needs a byte: size 4 takes at most 3 characters. The
  // caller then gets an empty string, not a cut one.
  if (length >= static_cast<size_t>(buffer_size)) {
    buffer[0] = '\0';
    return UTIL32_E_TOO_LONG;
  }
  return text_to_lower_new(text, buffer);
}
