// Reading and writing 64-bit floats as decimal text, independent of the process locale: the
// syntax is checked here by hand and the digits are converted with std::from_chars and
// std::to_chars, which never consult the locale.
#include <charconv>
#include <cstring>
#include <system_error>

#include "util32.h"

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Checks that [begin, end) is a decimal number (sign, digits, point, fraction, exponent).
bool is_decimal_number(const char* begin, const char* end) {
  const char* p = begin;
  if (p < end && (*p == '+' || *p == '-')) ++p;
  int mantissa_digits = 0;
  while (p < end && is_digit(*p)) ++p, ++mantissa_digits;
  if (p < end && *p == '.') {
    ++p;
    while (p < end && is_digit(*p)) ++p, ++mantissa_digits;
  }
  if (mantissa_digits == 0) return false;
  if (p < end && (*p == 'e' || *p == 'E')) {
    ++p;
    if (p < end && (*p == '+' || *p == '-')) ++p;
    int exponent_digits = 0;
    while (p < end && is_digit(*p)) ++p, ++exponent_digits;
    if (exponent_digits == 0) return false;
  }
  return p == end;
}

}  // namespace

int convert_todouble(const char* text, double* value) {
  if (text == nullptr || value == nullptr) return UTIL32_E_NULL_ARGUMENT;
  const char* begin = text;
  const char* end = text + std::strlen(text);
  while (begin < end && is_blank(*begin)) ++begin;
  while (end > begin && is_blank(end[-1])) --end;
  if (!is_decimal_number(begin, end)) return UTIL32_E_NOT_A_NUMBER;
  if (*begin == '+') ++begin;  // from_chars takes a minus sign only
  double parsed = 0.0;
  std::from_chars_result r = std::from_chars(begin, end, parsed, std::chars_format::general);
  if (r.ec != std::errc() || r.ptr != end) return UTIL32_E_NOT_A_NUMBER;
  *value = parsed;
  return UTIL32_OK;
}

int compiler_double_to_string(double value, char* buffer, int32_t buffer_size) {
  if (buffer == nullptr) return UTIL32_E_NULL_ARGUMENT;
  if (buffer_size <= 0) return UTIL32_E_TOO_LONG;
  std::to_chars_result r = std::to_chars(buffer, buffer + buffer_size - 1, value);
  if (r.ec != std::errc()) {
    buffer[0] = '\0';
    return UTIL32_E_TOO_LONG;
  }
  *r.ptr = '\0';
  return UTIL32_OK;
}

int compiler_float_to_string(uint32_t low, uint32_t high, char* buffer) {
  uint64_t bits = (static_cast<uint64_t>(high) << 32) | low;
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return compiler_double_to_string(value, buffer, UTIL32_FLOAT_TEXT_SIZE);
}
