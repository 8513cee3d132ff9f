// Building the export's text in a buffer: object heads, type lists, attribute heads, values
// split into their list elements, and numbers, written out when the buffer fills.
#include "text/text_export_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include "objstore/obj_progress.h"
#include "objstore/obj_record_format.h"
#include "text/text_format.h"
#include "util32.h"

namespace {

void put(text_out* out, const char* text, size_t length) {
  while (length > 0) {
    if (out->used == TEXT_OUT_BUFFER_BYTES) text_out_flush(out);
    const size_t room = TEXT_OUT_BUFFER_BYTES - out->used;
    const size_t n = length < room ? length : room;
    std::memcpy(out->bytes + out->used, text, n);
    out->used += n;
    text += n;
    length -= n;
  }
}

template <size_t N>
void put_literal(text_out* out, const char (&text)[N]) {
  put(out, text, N - 1);
}

// Writes the elements of the list string [list, list + length) with the separator between
// them; a text without newline is one element, and a newline at its very end closes the last
// element rather than opening an empty one.
void put_elements(text_out* out, const char* list, size_t length) {
  const char* end = list + length;
  while (list < end) {
    const char* newline = static_cast<const char*>(std::memchr(list, '\n', end - list));
    const char* element_end = newline != nullptr ? newline : end;
    put(out, list, static_cast<size_t>(element_end - list));
    if (newline == nullptr || newline + 1 == end) return;
    put_literal(out, TEXT_ELEMENT_SEPARATOR);
    list = newline + 1;
  }
}

// Writes number into out (TEXT_NUMBER_BYTES): with six decimals when that text reads back to the
// same double, else in the shortest text that does. Both read back in any locale: the fixed
// form is the "%f" text of the C locale, and std::to_chars never consults the locale. A value
// that no number text gives back (an infinity, a NaN) keeps its "%f" text.
size_t format_number(double number, char* text, size_t size) {
  if (!std::isfinite(number)) {
    const int n = std::snprintf(text, size, TEXT_NUMBER_FORMAT, number);
    return n > 0 ? static_cast<size_t>(n) : 0;
  }
  std::to_chars_result r =
      std::to_chars(text, text + size - 1, number, std::chars_format::fixed, TEXT_NUMBER_DECIMALS);
  *r.ptr = '\0';
  double back = 0.0;
  if (convert_todouble(text, &back) == UTIL32_OK && std::memcmp(&back, &number, sizeof back) == 0)
    return static_cast<size_t>(r.ptr - text);
  r = std::to_chars(text, text + size - 1, number);
  *r.ptr = '\0';
  return static_cast<size_t>(r.ptr - text);
}

}  // namespace

bool text_out_begin(text_out* out, std::FILE* file) {
  out->file = file;
  out->used = 0;
  out->bytes = static_cast<char*>(std::malloc(TEXT_OUT_BUFFER_BYTES));
  return out->bytes != nullptr;
}

void text_out_flush(text_out* out) {
  if (out->used > 0) std::fwrite(out->bytes, 1, out->used, out->file);
  out->used = 0;
}

void text_out_end(text_out* out) {
  std::free(out->bytes);
  out->bytes = nullptr;
  out->used = 0;
}

bool text_out_restart(text_out* out) {
  out->used = 0;
  out->objects = 0;
  if (std::fflush(out->file) != 0 || ::ftruncate(::fileno(out->file), 0) != 0) return false;
  std::rewind(out->file);
  return true;
}

void text_out_object(text_out* out, const char* name, const char* type) {
  obj_progress_report("export", ++out->objects, 0);
  put_literal(out, TEXT_OBJECT_HEAD);
  put(out, name, std::strlen(name));
  if (type[0] == '\0') return;
  put_literal(out, TEXT_TYPE_HEAD);
  put_elements(out, type, std::strlen(type));
}

void text_out_attribute(text_out* out, const char* name, size_t name_len, char kind,
                        const char* value, size_t value_len, double number) {
  // The head is at most one text field long: a name near the longest cuts it short there.
  size_t room = OBJ_TEXT_BYTES - 1;
  auto put_cut = [&](const char* text, size_t length) {
    const size_t n = length < room ? length : room;
    put(out, text, n);
    room -= n;
  };
  put_cut(TEXT_ATTRIBUTE_INDENT, sizeof TEXT_ATTRIBUTE_INDENT - 1);
  put_cut(name, name_len);
  put_cut(TEXT_ATTRIBUTE_COLON, sizeof TEXT_ATTRIBUTE_COLON - 1);
  if (attr_kind_has_text(kind)) {
    put_elements(out, value, value_len);
  } else {
    char text[TEXT_NUMBER_BYTES];
    put(out, text, format_number(number, text, sizeof text));
  }
}
