// The list-string utilities of the `_qe_af3_` family: trimming white space, counting elements,
// taking the first element off, reading the first line, splitting at a separator, removing an
// element or every element with a prefix, and the membership test. They edit the caller's texts
// in place. The edits that rebuild a list do so in fixed texts of their own (af3_limits.h); a list,
// element or prefix that would not fit them is refused with the caller's text unchanged.
#include <cstring>

#include "api/af3_limits.h"
#include "objdb/objdb.h"
#include "objstore/obj_codes.h"
#include "qelista.h"

namespace {

// The white-space class of the C locale.
bool is_white(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// True when no element of list is longer than element_bytes - 1 characters.
bool elements_fit(const char* list, int element_bytes) {
  const size_t longest = static_cast<size_t>(element_bytes - 1);
  for (;;) {
    const char* newline = std::strchr(list, '\n');
    const size_t length = newline != nullptr ? static_cast<size_t>(newline - list)
                                             : std::strlen(list);
    if (length > longest) return false;
    if (newline == nullptr) return true;
    list = newline + 1;
  }
}

// Appends length bytes of text to the new list of AF3_EDIT_LIST_BYTES at *used: false when they
// do not fit.
bool put(char* list, size_t* used, const char* text, size_t length) {
  if (*used + length >= static_cast<size_t>(AF3_EDIT_LIST_BYTES)) return false;
  std::memcpy(list + *used, text, length);
  *used += length;
  list[*used] = '\0';
  return true;
}

// Appends element and a newline.
bool put_element(char* list, size_t* used, const char* element) {
  return put(list, used, element, std::strlen(element)) && put(list, used, "\n", 1);
}

// Which elements a rebuild of a list drops.
enum class drop_rule {
  first_equal,   // the first element equal to the pattern; the rest is kept as it was
  every_prefix,  // every element that begins with the pattern
};

bool dropped(drop_rule rule, const char* element, const char* pattern, size_t pattern_length) {
  if (rule == drop_rule::first_equal) return std::strcmp(element, pattern) == 0;
  return std::strncmp(element, pattern, pattern_length) == 0;
}

// Rebuilds list without the elements that rule drops, in a working copy and a new list of
// AF3_EDIT_LIST_BYTES: each kept element taken with `_qe_af3_24` is written followed by a
// newline; after the first dropped element of first_equal the rest of the copy follows as it
// was. The new list replaces list only when every text fitted: else OBJ_R_TOO_LONG, list as it
// was.
int rebuild(char* list, const char* pattern, drop_rule rule) {
  if (list == nullptr || pattern == nullptr) return OBJ_R_TOO_LONG;
  if (!af3_fits(list, AF3_EDIT_LIST_BYTES) || !elements_fit(list, AF3_EDIT_ELEMENT_BYTES))
    return OBJ_R_TOO_LONG;
  char copy[AF3_EDIT_LIST_BYTES];
  char rebuilt[AF3_EDIT_LIST_BYTES] = "";
  char element[AF3_EDIT_ELEMENT_BYTES];
  std::memcpy(copy, list, std::strlen(list) + 1);
  const size_t pattern_length = std::strlen(pattern);
  size_t used = 0;
  while (_qe_af3_24(copy, element) == OBJ_OK) {
    if (!dropped(rule, element, pattern, pattern_length)) {
      if (!put_element(rebuilt, &used, element)) return OBJ_R_TOO_LONG;
    } else if (rule == drop_rule::first_equal) {
      if (!put(rebuilt, &used, copy, std::strlen(copy))) return OBJ_R_TOO_LONG;
      break;
    }
  }
  std::memcpy(list, rebuilt, used + 1);
  return OBJ_OK;
}

}  // namespace

int _qe_af3_21(char* text) {
  if (text == nullptr) return OBJDB_AF3_BLANK;
  size_t end = std::strlen(text);
  while (end > 0 && is_white(text[end - 1])) --end;
  text[end] = '\0';
  if (end == 0) return OBJDB_AF3_BLANK;
  size_t start = 0;
  while (is_white(text[start])) ++start;
  std::memmove(text, text + start, end - start + 1);
  return OBJ_OK;
}

int _qe_af3_22(const char* list) {
  if (list == nullptr) return 0;
  int count = 0;
  for (const char* p = list; *p != '\0'; ++p) {
    if (*p != '\n' && (p == list || p[-1] == '\n')) ++count;
  }
  return count;
}

int _qe_af3_24(char* list, char* element) {
  if (element != nullptr) element[0] = '\0';
  if (list == nullptr || element == nullptr) return OBJDB_AF3_EMPTY;
  if (list[0] == '\n') {
    // An empty first element: only its newline goes, the rest moves up as it is.
    std::memmove(list, list + 1, std::strlen(list + 1) + 1);
    return OBJ_OK;
  }
  list_pop_first(list, element);
  return element[0] == '\0' ? OBJDB_AF3_EMPTY : OBJ_OK;
}

int _qe_af3_25(const char* list, char* line) {
  if (line == nullptr) return OBJDB_AF3_EMPTY;
  line[0] = '\0';
  if (list == nullptr || list[0] == '\0') return OBJDB_AF3_EMPTY;
  const char* newline = std::strchr(list, '\n');
  const size_t length = newline != nullptr ? static_cast<size_t>(newline - list)
                                           : std::strlen(list);
  std::memcpy(line, list, length);
  line[length] = '\0';
  return OBJ_OK;
}

void _qe_af3_26(char** cursor, char** token, char separator) {
  if (cursor == nullptr || token == nullptr) return;
  *token = *cursor;
  if (*cursor == nullptr) return;
  // A separator of 0 would be found at the terminator and move the cursor past the text.
  char* found = separator != '\0' ? std::strchr(*cursor, separator) : nullptr;
  if (found != nullptr) {
    *found = '\0';
    *cursor = found + 1;
  } else {
    *cursor += std::strlen(*cursor);
  }
}

int _qe_af3_27(char* list, const char* element) {
  if (element == nullptr || !af3_fits(element, AF3_EDIT_ELEMENT_BYTES)) return OBJ_R_TOO_LONG;
  return rebuild(list, element, drop_rule::first_equal);
}

int _qe_af3_28(char* list, const char* prefix) {
  if (prefix == nullptr || !af3_fits(prefix, AF3_EDIT_PREFIX_BYTES)) return OBJ_R_TOO_LONG;
  return rebuild(list, prefix, drop_rule::every_prefix);
}

int _qe_af3_33(const char* list, const char* element) {
  if (list == nullptr || element == nullptr) return 0;
  if (!af3_fits(list, AF3_CONTAINS_LIST_BYTES) || !af3_fits(element, AF3_CONTAINS_ELEMENT_BYTES))
    return 0;
  char copy[AF3_CONTAINS_LIST_BYTES];
  char taken[AF3_CONTAINS_LIST_BYTES];  // an element of the copy fits where the copy does
  std::memcpy(copy, list, std::strlen(list) + 1);
  while (_qe_af3_24(copy, taken) == OBJ_OK) {
    if (std::strcmp(taken, element) == 0) return 1;
  }
  return 0;
}
