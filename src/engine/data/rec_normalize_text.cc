// The text normaliser: a copy of a zero-terminated text edited by the bits of an 8-bit mask,
// always in the same order (the bit values are the mask's interface):
//   1 drop every blank, 2 keep only letters and blanks, 4 keep only digits and blanks,
//   8 drop leading blanks, 16 drop trailing blanks, 32 shorten runs of blanks to one,
//   64 upper case, 128 lower case.
// A blank is the byte ' '; letters are A-Z and a-z and digits 0-9, so bytes of other character
// sets pass through the case steps unchanged and count as neither letters nor digits. Every
// step only keeps or drops bytes, so the result is never longer than the source.
#include <cstdint>
#include <cstring>

#include "engine/data/rec_codes.h"
#include "engine/index/rec_index_codes.h"
#include "objdb/rec_record_ops.h"

namespace {

constexpr int DROP_BLANKS = 1;
constexpr int ONLY_LETTERS = 2;
constexpr int ONLY_DIGITS = 4;
constexpr int DROP_LEADING = 8;
constexpr int DROP_TRAILING = 16;
constexpr int SHORTEN_RUNS = 32;
constexpr int UPPER_CASE = 64;
constexpr int LOWER_CASE = 128;

bool is_blank(char c) { return c == ' '; }
bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Keeps the bytes of text for which keep(text, i) holds, in place; gives the new length.
template <typename Keep>
size_t keep_where(char* text, size_t length, Keep keep) {
  size_t out = 0;
  for (size_t i = 0; i < length; ++i) {
    if (keep(text, i, out)) text[out++] = text[i];
  }
  return out;
}

size_t normalize(char* text, size_t n, int mask) {
  if (mask & DROP_BLANKS) {
    n = keep_where(text, n, [](const char* t, size_t i, size_t) { return !is_blank(t[i]); });
  }
  if (mask & ONLY_LETTERS) {
    n = keep_where(text, n, [](const char* t, size_t i, size_t) {
      return is_letter(t[i]) || is_blank(t[i]);
    });
  }
  if (mask & ONLY_DIGITS) {
    n = keep_where(text, n, [](const char* t, size_t i, size_t) {
      return is_digit(t[i]) || is_blank(t[i]);
    });
  }
  if (mask & DROP_LEADING) {
    size_t first = 0;
    while (first < n && is_blank(text[first])) ++first;
    std::memmove(text, text + first, n - first);
    n -= first;
  }
  if (mask & DROP_TRAILING) {
    while (n > 0 && is_blank(text[n - 1])) --n;
  }
  if (mask & SHORTEN_RUNS) {
    // A blank is kept unless the byte kept before it is a blank too.
    n = keep_where(text, n, [](const char* t, size_t i, size_t out) {
      return !is_blank(t[i]) || out == 0 || !is_blank(t[out - 1]);
    });
  }
  for (size_t i = 0; i < n; ++i) {
    if ((mask & UPPER_CASE) && text[i] >= 'a' && text[i] <= 'z') text[i] = char(text[i] - 32);
    if ((mask & LOWER_CASE) && text[i] >= 'A' && text[i] <= 'Z') text[i] = char(text[i] + 32);
  }
  return n;
}

}  // namespace

int rec_normalize_text_n(char* target, int32_t capacity, const char* source, int mask) {
  if (target == nullptr || source == nullptr) return REC_E_NULL_ARGUMENT;
  const size_t length = std::strlen(source);
  if (capacity < 0 || length >= static_cast<size_t>(capacity)) return REC_E_TEXT_TARGET_TOO_SMALL;
  std::memmove(target, source, length);
  const size_t n = normalize(target, length, mask & 0xFF);
  target[n] = '\0';
  return 0;
}

int rec_normalize_text(char* target, const char* source, int mask) {
  return rec_normalize_text_n(target, INT32_MAX, source, mask);
}
