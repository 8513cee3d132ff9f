// Messages to the user. m_printf formats the whole message (no fixed buffer, so nothing is cut
// or overrun) and delivers it to the host's sink, to the file named by OBJDB_MESSAGES, or to
// standard error.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "util32.h"

namespace {

util32_message_sink message_sink = nullptr;
void* message_context = nullptr;

void deliver(const char* text) {
  if (message_sink != nullptr) {
    message_sink(text, message_context);
    return;
  }
  const char* path = std::getenv("OBJDB_MESSAGES");
  if (path != nullptr && path[0] != '\0') {
    std::FILE* file = std::fopen(path, "a");
    if (file != nullptr) {
      std::fprintf(file, "%s\n", text);
      std::fclose(file);
      return;
    }
  }
  std::fprintf(stderr, "%s\n", text);
  std::fflush(stderr);
}

}  // namespace

int m_printf(const char* format, ...) {
  if (format == nullptr) return UTIL32_E_NULL_ARGUMENT;
  char small[512];
  va_list args;
  va_start(args, format);
  int length = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (length < 0) {
    deliver(format);  // an encoding error in formatting: show the format as it is
    return UTIL32_OK;
  }
  if (static_cast<size_t>(length) < sizeof small) {
    deliver(small);
    return UTIL32_OK;
  }
  char* whole = static_cast<char*>(std::malloc(static_cast<size_t>(length) + 1));
  if (whole == nullptr) {
    deliver(small);  // out of memory: the first 511 characters are better than nothing
    return UTIL32_OK;
  }
  va_start(args, format);
  std::vsnprintf(whole, static_cast<size_t>(length) + 1, format, args);
  va_end(args);
  deliver(whole);
  std::free(whole);
  return UTIL32_OK;
}

int m_set_message_sink(util32_message_sink sink, void* context) {
  message_sink = sink;
  message_context = sink != nullptr ? context : nullptr;
  return UTIL32_OK;
}
