// The names of an object file's files for hosts: the object layer's one place that forms them.
#include "objdb/objdb_names.h"

#include "objstore/objfile_names.h"

static_assert(OBJDB_FILE_COUNT == OBJFILE_PART_COUNT, "the hosts' count is the object file's");

int objdb_file_name(char* out, size_t size, const char* base, int kind, int number) {
  if (kind != OBJDB_FILE_PART && kind != OBJDB_FILE_BACKUP) {
    if (out != nullptr && size > 0) out[0] = '\0';
    return 0;
  }
  // Number 0 of the numbered kinds is refused by objfile_name: the range is 1 to 5 for both.
  const objfile_name_kind form = kind == OBJDB_FILE_PART ? OBJFILE_NAME_PART : OBJFILE_NAME_BACKUP;
  return objfile_name(out, size, base, form, number) == 0 ? 1 : 0;
}
