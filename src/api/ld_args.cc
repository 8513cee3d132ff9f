// Argument handling shared by the exports.
#include "api/ld_args.h"

#include <cstring>

#include "frame/objfile_table.h"
#include "objstore/obj_codes.h"

namespace {
// Null passes because ld_set_text then leaves the field alone. The terminator needs a byte too, so
// a 512-byte field takes at most 511 characters.
bool fits(const char* text, size_t field_size) {
  return text == nullptr || std::strlen(text) < field_size;
}
}  // namespace

bool ld_set_text(char* field, size_t field_size, const char* text) {
  if (text == nullptr) return true;
  size_t length = std::strlen(text);
  if (length >= field_size) return false;
  // memmove allows text to overlap the field; the extra byte carries the terminator.
  std::memmove(field, text, length + 1);
  return true;
}

bool ld_set_names(obj_request* request, const char* object, const char* attribute) {
  return ld_set_names_value(request, object, attribute, nullptr);
}

bool ld_set_names_value(obj_request* request, const char* object, const char* attribute,
                        const char* text) {
  // Check every argument before changing any field, so a refused call changes nothing.
  if (!fits(object, sizeof request->object_name) ||
      !fits(attribute, sizeof request->attribute_name) || !fits(text, sizeof request->value)) {
    request->result = OBJ_R_TOO_LONG;
    return false;
  }
  // The results can be ignored, since fits has applied the same limits. A null argument keeps what
  // its field already held.
  ld_set_text(request->object_name, sizeof request->object_name, object);
  ld_set_text(request->attribute_name, sizeof request->attribute_name, attribute);
  ld_set_text(request->value, sizeof request->value, text);
  return true;
}

void ld_copy_out(char* out, const char* field, size_t field_size) {
  if (out == nullptr) return;
  // The bound ends the copy even when the field has no terminator; out needs room for up to
  // field_size bytes.
  size_t length = strnlen(field, field_size - 1);
  std::memcpy(out, field, length);
  out[length] = '\0';
}

int ld_run(obj_request* request, const char* objfile, int32_t op) {
  // obj_call receives only objfile, so op has to be in the request before the call.
  request->op = op;
  return obj_call(objfile);
}
