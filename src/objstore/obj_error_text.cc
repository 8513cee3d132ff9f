// The generic error text of a result code (obj_error_text.h).
#include "objstore/obj_error_text.h"

#include <cstdio>

char* obj_error_text(int code, char* out) {
  if (out == nullptr) return out;
  std::snprintf(out, OBJ_ERROR_TEXT_BYTES, "ZEL - error %d.", code);
  return out;
}
