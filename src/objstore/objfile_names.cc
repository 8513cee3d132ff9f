// The one place that forms the names of an object file's files and of the files beside it.
#include "objstore/objfile_names.h"

#include <cstdio>

#include "objstore/obj_codes.h"

namespace {

// The suffix carries any leading zero itself, and the part is printed right after it as a plain
// number: ".d0" and part 3 give ".d03".
struct name_form {
  const char* suffix;
  int first_part;  // -1: the kind has no digit
  int last_part;
};

name_form form_of(objfile_name_kind kind) {
  switch (kind) {
    case OBJFILE_NAME_PART: return {".d0", 1, OBJFILE_PART_COUNT};
    case OBJFILE_NAME_WORK: return {".work.d0", 1, OBJFILE_PART_COUNT};
    case OBJFILE_NAME_WORK_READY: return {".work.ready", -1, -1};
    case OBJFILE_NAME_WRITER_MARK: return {".open", -1, -1};
    case OBJFILE_NAME_SNAPSHOT: return {".__tmp", 0, OBJFILE_PART_COUNT};
    case OBJFILE_NAME_COPY: return {".copy", -1, -1};
    case OBJFILE_NAME_BACKUP: return {".bk", 1, OBJFILE_PART_COUNT};
    case OBJFILE_NAME_SOURCE_COPY: return {".b0", 1, OBJFILE_PART_COUNT};
    case OBJFILE_NAME_FRESH: return {".n0", 1, 2};
    case OBJFILE_NAME_CONVERT_MARK: return {".bcv", -1, -1};
  }
  // Reached only by a value that is no enumerator; the null suffix makes objfile_name refuse it.
  return {nullptr, -1, -1};
}

}  // namespace

int objfile_name(char* out, size_t size, const char* base, objfile_name_kind kind, int part) {
  if (out == nullptr || size == 0) return OBJ_R_TOO_LONG;
  // Emptied before the checks, so that each refusal below leaves an empty string, not old bytes.
  out[0] = '\0';
  name_form form = form_of(kind);
  if (base == nullptr || form.suffix == nullptr) return OBJ_R_TOO_LONG;
  int n;
  if (form.first_part < 0) {
    n = std::snprintf(out, size, "%s%s", base, form.suffix);
  } else {
    if (part < form.first_part || part > form.last_part) return OBJ_R_TOO_LONG;
    n = std::snprintf(out, size, "%s%s%d", base, form.suffix, part);
  }
  // snprintf returns the length the whole name needs, without the terminator, so n equal to size
  // is already cut: in 512 bytes a base of 507 characters plus ".d05" (511) fits, one of 508 does
  // not.
  if (n < 0 || static_cast<size_t>(n) >= size) {
    out[0] = '\0';
    return OBJ_R_TOO_LONG;
  }
  return 0;
}
