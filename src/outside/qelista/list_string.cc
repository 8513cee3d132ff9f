// List strings: texts whose elements are separated by newlines, edited in place. The encoding
// is: elements joined by newlines, plus one final newline when the last element is empty (so
// that it is not lost); a final newline ends the last element. Every edit keeps that form, and
// an append keeps the old text as a prefix, which lets a failed bounded append undo itself by
// cutting the text back to its old length.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "qelista.h"

namespace {

constexpr size_t kNoLimit = SIZE_MAX;

// Walks the elements of a list string one by one.
struct element_cursor {
  const char* at;        // start of the next element
  const char* body_end;  // end of the elements (before a final newline)
  bool done;
};

element_cursor first_element(const char* text) {
  size_t length = std::strlen(text);
  element_cursor cursor{text, text + length, length == 0};
  if (length > 0 && text[length - 1] == '\n') cursor.body_end = text + length - 1;
  return cursor;
}

// Gives the next element as [*begin, *begin + *length); false when there is none.
bool next_element(element_cursor* cursor, const char** begin, size_t* length) {
  if (cursor->done) return false;
  const char* end = static_cast<const char*>(
      std::memchr(cursor->at, '\n', static_cast<size_t>(cursor->body_end - cursor->at)));
  if (end == nullptr) {
    end = cursor->body_end;
    cursor->done = true;
  }
  *begin = cursor->at;
  *length = static_cast<size_t>(end - cursor->at);
  cursor->at = end + 1;
  return true;
}

bool holds_element(const char* list, const char* element, size_t length) {
  element_cursor cursor = first_element(list);
  const char* begin;
  size_t size;
  while (next_element(&cursor, &begin, &size)) {
    if (size == length && std::memcmp(begin, element, length) == 0) return true;
  }
  return false;
}

// Appends the element [element, element + length) when the result fits limit bytes.
bool append_element(char* list, const char* element, size_t length, size_t limit) {
  size_t old_length = std::strlen(list);
  size_t separator = (old_length > 0 && list[old_length - 1] != '\n') ? 1 : 0;
  size_t terminator = length == 0 ? 1 : 0;  // keeps an empty last element
  size_t new_length = old_length + separator + length + terminator;
  if (limit != kNoLimit && new_length + 1 > limit) return false;
  std::memmove(list + old_length + separator, element, length);  // element may lie in list
  if (separator) list[old_length] = '\n';
  if (terminator) list[new_length - 1] = '\n';
  list[new_length] = '\0';
  return true;
}

int pop_first(char* list, char* element, size_t limit) {
  if (list == nullptr || element == nullptr) return QELISTA_FAILED;
  if (limit == 0) return QELISTA_FAILED;
  if (list[0] == '\0') {
    element[0] = '\0';
    return QELISTA_FAILED;
  }
  const char* newline = std::strchr(list, '\n');
  size_t length = newline != nullptr ? static_cast<size_t>(newline - list) : std::strlen(list);
  if (length + 1 > limit) return QELISTA_FAILED;
  std::memmove(element, list, length);
  element[length] = '\0';
  if (newline == nullptr) {
    list[0] = '\0';
  } else {
    std::memmove(list, list + length + 1, std::strlen(list + length + 1) + 1);
  }
  return QELISTA_DONE;
}

int pop_last(char* list, char* element, size_t limit) {
  if (list == nullptr || element == nullptr) return QELISTA_FAILED;
  if (limit == 0) return QELISTA_FAILED;
  size_t length = std::strlen(list);
  if (length == 0) {
    element[0] = '\0';
    return QELISTA_FAILED;
  }
  size_t body = list[length - 1] == '\n' ? length - 1 : length;
  size_t start = body;  // start of the last element
  while (start > 0 && list[start - 1] != '\n') --start;
  size_t size = body - start;
  if (size + 1 > limit) return QELISTA_FAILED;
  std::memmove(element, list + start, size);
  element[size] = '\0';
  if (start == 0) {
    list[0] = '\0';
  } else {
    // The newline before the last element stays as a final newline when the element before it
    // is empty (the rest is empty or ends with a newline), so that empty element is kept.
    size_t rest = start - 1;
    bool keep_newline = rest == 0 || list[rest - 1] == '\n';
    list[keep_newline ? start : rest] = '\0';
  }
  return QELISTA_DONE;
}

size_t limit_of(int32_t size) { return size > 0 ? static_cast<size_t>(size) : 0; }

int append_without_duplicates(char* list, const char* more, size_t limit) {
  if (list == nullptr || more == nullptr) return QELISTA_FAILED;
  size_t old_length = std::strlen(list);
  if (limit != kNoLimit && old_length + 1 > limit) return QELISTA_FAILED;
  // The elements of more are read while list grows: work from a copy when they share memory.
  char* copy = nullptr;
  size_t more_length = std::strlen(more);
  if (more + more_length >= list && more <= list + old_length) {
    copy = static_cast<char*>(std::malloc(more_length + 1));
    if (copy == nullptr) return QELISTA_FAILED;
    std::memcpy(copy, more, more_length + 1);
    more = copy;
  }
  int result = QELISTA_DONE;
  element_cursor cursor = first_element(more);
  const char* begin;
  size_t size;
  while (next_element(&cursor, &begin, &size)) {
    if (holds_element(list, begin, size)) continue;
    if (!append_element(list, begin, size, limit)) {
      list[old_length] = '\0';
      result = QELISTA_FAILED;
      break;
    }
  }
  std::free(copy);
  return result;
}

}  // namespace

int list_pop_first(char* list, char* element) { return pop_first(list, element, kNoLimit); }

int list_pop_first_n(char* list, char* element, int32_t element_size) {
  return pop_first(list, element, limit_of(element_size));
}

int list_pop_last(char* list, char* element) { return pop_last(list, element, kNoLimit); }

int list_pop_last_n(char* list, char* element, int32_t element_size) {
  return pop_last(list, element, limit_of(element_size));
}

int list_append(char* list, const char* element) {
  if (list == nullptr || element == nullptr) return QELISTA_FAILED;
  return append_element(list, element, std::strlen(element), kNoLimit) ? QELISTA_DONE
                                                                        : QELISTA_FAILED;
}

int list_append_n(char* list, const char* element, int32_t list_size) {
  if (list == nullptr || element == nullptr) return QELISTA_FAILED;
  return append_element(list, element, std::strlen(element), limit_of(list_size))
             ? QELISTA_DONE
             : QELISTA_FAILED;
}

int list_append_without_duplicates(char* list, const char* more) {
  return append_without_duplicates(list, more, kNoLimit);
}

int list_append_without_duplicates_n(char* list, const char* more, int32_t list_size) {
  return append_without_duplicates(list, more, limit_of(list_size));
}

int list_get_first_element_length(const char* text, char** next, int separator) {
  if (text == nullptr) {
    if (next != nullptr) *next = nullptr;
    return 0;
  }
  const char* found = (separator > 0 && separator <= 255)
                          ? std::strchr(text, static_cast<char>(separator))
                          : nullptr;
  if (next != nullptr) *next = found != nullptr ? const_cast<char*>(found + 1) : nullptr;
  return static_cast<int>(found != nullptr ? found - text : std::strlen(text));
}

int list_count_elements(const char* text) {
  if (text == nullptr) return 0;
  element_cursor cursor = first_element(text);
  const char* begin;
  size_t size;
  int count = 0;
  while (next_element(&cursor, &begin, &size)) ++count;
  return count;
}

int list_is(const char* text) { return list_count_elements(text) > 1 ? 1 : 0; }

int list_is_sublist(const char* first, const char* second) {
  if (second == nullptr) return 1;
  if (first == nullptr) first = "";
  element_cursor cursor = first_element(second);
  const char* begin;
  size_t size;
  while (next_element(&cursor, &begin, &size)) {
    if (!holds_element(first, begin, size)) return 0;
  }
  return 1;
}
