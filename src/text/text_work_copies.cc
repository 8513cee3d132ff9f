// Saving, restoring and dropping the five work copies of an import into an existing object file.
// A copy is made whole or not at all (the support library writes it beside its target and
// renames it), so a copy that exists is a complete image of its file.
#include "text/text_work_copies.h"

#include <cstdio>
#include <cstring>

#include "objstore/obj_codes.h"
#include "objstore/objfile_set.h"
#include "text/text_format.h"
#include "util32.h"

namespace {

constexpr int COPY_PATH_BYTES = OBJFILE_NAME_BYTES + sizeof TEXT_COPY_SUFFIX + 2;

// The path of the copy of part (1-5): 0, or -1 when it does not fit.
int copy_path(const char* name, int part, char* path) {
  const int n = std::snprintf(path, COPY_PATH_BYTES, "%s%s%d", name, TEXT_COPY_SUFFIX, part);
  return n > 0 && n < COPY_PATH_BYTES ? 0 : -1;
}

// Deletes the copies of parts 1 to last.
void drop_copies_up_to(const char* name, int last) {
  for (int part = 1; part <= last; ++part) {
    char copy[COPY_PATH_BYTES];
    if (copy_path(name, part, copy) == 0) std::remove(copy);
  }
}

}  // namespace

int obj_save_copies(const char* name) {
  for (int part = 1; part <= TEXT_COPY_COUNT; ++part) {
    char file[OBJFILE_PATH_BYTES];
    char copy[COPY_PATH_BYTES];
    if (objfile_part_path(name, part, file) != 0 || copy_path(name, part, copy) != 0) {
      drop_copies_up_to(name, part - 1);
      return OBJ_R_TOO_LONG;
    }
    if (compiler_copy_file(file, copy) != UTIL32_COPY_DONE) {
      drop_copies_up_to(name, part - 1);
      return OBJ_R_FILE_D01 + part - 1;
    }
  }
  return OBJ_OK;
}

void obj_restore_copies(const char* name) {
  for (int part = 1; part <= TEXT_COPY_COUNT; ++part) {
    char file[OBJFILE_PATH_BYTES];
    char copy[COPY_PATH_BYTES];
    if (objfile_part_path(name, part, file) != 0 || copy_path(name, part, copy) != 0) continue;
    if (compiler_copy_file(copy, file) == UTIL32_COPY_DONE) std::remove(copy);
  }
}

void obj_drop_copies(const char* name) { drop_copies_up_to(name, TEXT_COPY_COUNT); }
