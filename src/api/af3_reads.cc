// The typed reads of the `_qe_af3_` family: a value search over parents that answers with the kind
// of the value found (text, list or number) as a code, and can write a number as text in the
// form of the runtime library's _gcvt with 16 significant digits; and the attribute test built on
// it.
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "api/af3_limits.h"
#include "objdb/objdb.h"
#include "objstore/obj_codes.h"

namespace {

constexpr int NUMBER_DIGITS = 16;  // significant digits of a number written as text
// Decimal exponents written without the exponent form: 0.1 up to 1e16 (exclusive).
constexpr int PLAIN_EXPONENT_LOW = -1;
constexpr int PLAIN_EXPONENT_HIGH = NUMBER_DIGITS - 1;
constexpr int EXPONENT_DIGITS = 3;  // the exponent form writes at least three exponent digits

// Appends the digits [begin, end) to *at with the trailing zeros dropped.
void put_fraction(char** at, const char* begin, const char* end) {
  while (end > begin && end[-1] == '0') --end;
  std::memcpy(*at, begin, static_cast<size_t>(end - begin));
  *at += end - begin;
}

// Writes value into out (AF3_NUMBER_TEXT_BYTES) as _gcvt(value, 16, out) writes it: the 16
// significant digits in plain form when the decimal exponent lies in -1..15, else in the exponent
// form d.ddde+XXX; trailing zeros of the fraction are dropped, the point is always written.
void write_number(double value, char* out) {
  if (std::isnan(value)) {
    std::memcpy(out, "nan", 4);
    return;
  }
  if (std::isinf(value)) {
    std::memcpy(out, value < 0 ? "-inf" : "inf", value < 0 ? 5 : 4);
    return;
  }
  // The rounded digits and the exponent after rounding: [-]d.ddddddddddddddde[+-]dd(d).
  char scientific[AF3_NUMBER_TEXT_BYTES];
  const std::to_chars_result r =
      std::to_chars(scientific, scientific + sizeof scientific - 1, value,
                    std::chars_format::scientific, NUMBER_DIGITS - 1);
  *r.ptr = '\0';
  const char* mark = std::strchr(scientific, 'e');
  const int exponent = std::atoi(mark + 1);
  const char* p = scientific;
  char* at = out;
  if (*p == '-') *at++ = *p++;
  char digits[NUMBER_DIGITS];
  digits[0] = p[0];
  std::memcpy(digits + 1, p + 2, NUMBER_DIGITS - 1);  // the digits after the point
  const char* digits_end = digits + NUMBER_DIGITS;

  if (exponent < PLAIN_EXPONENT_LOW || exponent > PLAIN_EXPONENT_HIGH) {
    *at++ = digits[0];
    *at++ = '.';
    put_fraction(&at, digits + 1, digits_end);
    *at++ = 'e';
    *at++ = exponent < 0 ? '-' : '+';
    char number[8];
    const std::to_chars_result e = std::to_chars(number, number + sizeof number, std::abs(exponent));
    for (long pad = EXPONENT_DIGITS - (e.ptr - number); pad > 0; --pad) *at++ = '0';
    std::memcpy(at, number, static_cast<size_t>(e.ptr - number));
    at += e.ptr - number;
  } else if (exponent == PLAIN_EXPONENT_LOW) {
    *at++ = '0';
    *at++ = '.';
    put_fraction(&at, digits, digits_end);
  } else {
    const int whole = exponent + 1;
    std::memcpy(at, digits, static_cast<size_t>(whole));
    at += whole;
    *at++ = '.';
    put_fraction(&at, digits + whole, digits_end);
  }
  *at = '\0';
}

// A stored value is a text or a list by its kind letter; every other letter marks a number.
int kind_code(char kind) {
  if (kind == OBJ_KIND_TEXT) return OBJDB_AF3_TEXT;
  if (kind == OBJ_KIND_LIST) return OBJDB_AF3_LIST;
  return OBJDB_AF3_NUMBER;
}

int typed_read(const char* objfile, const char* object, const char* attribute, char* text_out,
               double* number_out, int format, const char* mode) {
  if (text_out != nullptr) text_out[0] = '\0';
  if (number_out != nullptr) *number_out = 0.0;
  char kind[2] = {'\0', '\0'};
  double number = 0.0;
  if (!_qe_ld_8(objfile, object, attribute, text_out, kind, &number, mode)) return _qe_ld_55();
  if (number_out != nullptr) *number_out = number;
  const int code = kind_code(kind[0]);
  if (code == OBJDB_AF3_NUMBER && format != 0 && text_out != nullptr) write_number(number, text_out);
  return code;
}

}  // namespace

int _qe_af3_9(const char* objfile, const char* object, const char* attribute, char* text_out,
              double* number_out, int format) {
  return typed_read(objfile, object, attribute, text_out, number_out, format, "");
}

int _qe_af3_10(const char* objfile, const char* object, const char* attribute, char* text_out,
               double* number_out, int format) {
  return typed_read(objfile, object, attribute, text_out, number_out, format, "inherit");
}

int _qe_af3_19(const char* objfile, const char* object, const char* attribute) {
  char value[AF3_READ_BYTES];
  double number = 0.0;
  return _qe_af3_9(objfile, object, attribute, value, &number, 0) == OBJ_R_NO_ATTRIBUTE ? 0 : 1;
}
