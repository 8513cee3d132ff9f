// The two reporters of the list loaders: each builds its message in a fixed text and shows it
// through m_printf as a finished text, never as a format, so a '%' in a name or path is shown
// as it is.
#include "api/lo_report.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "util32.h"

namespace {

constexpr char CUT_MARK[] = "...";  // ends a message that did not fit its text

const char* text_or_empty(const char* text) { return text != nullptr ? text : ""; }

// Formats into out of LO_MESSAGE_BYTES bytes; a message that does not fit is cut and marked.
__attribute__((format(printf, 2, 3))) void format_bounded(char* out, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  int length = std::vsnprintf(out, LO_MESSAGE_BYTES, format, arguments);
  va_end(arguments);
  if (length < 0) {
    out[0] = '\0';
  } else if (static_cast<size_t>(length) >= LO_MESSAGE_BYTES) {
    std::memcpy(out + LO_MESSAGE_BYTES - sizeof CUT_MARK, CUT_MARK, sizeof CUT_MARK);
  }
}

void format_obj_error(char* out, const char* code, const char* path, const char* tag,
                      const char* name, const char* information, int error) {
  format_bounded(out,
                 "Error '%s' occurred in processing file '%s'.\n Tag='%s', Name='%s', "
                 "Error='%d'.\nAdditional Information='%s'",
                 text_or_empty(code), text_or_empty(path), text_or_empty(tag),
                 text_or_empty(name), error, text_or_empty(information));
}

void format_list_error(char* out, const char* code, const char* item, const char* information) {
  format_bounded(out,
                 "Error '%s' occurred in processing a list.\n Item='%s'\nAdditional "
                 "Information='%s'",
                 text_or_empty(code), text_or_empty(item), text_or_empty(information));
}

}  // namespace

void lo_report_obj_error(const char* code, const char* path, const char* tag, const char* name,
                         const char* information, int error) {
  char message[LO_MESSAGE_BYTES];
  format_obj_error(message, code, path, tag, name, information, error);
  m_printf("%s", message);
}

void lo_report_list_error(const char* code, const char* item, const char* information) {
  char message[LO_MESSAGE_BYTES];
  format_list_error(message, code, item, information);
  m_printf("%s", message);
}
