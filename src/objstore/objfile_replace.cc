// Work sets and snapshots of an object file: the rename steps that put new files in place as a
// whole, and the open-time step that finishes or rolls back what a process left half done.
#include "objstore/objfile_replace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "objstore/obj_codes.h"
#include "objstore/objfile_set.h"
#include "util32.h"

namespace {

constexpr objfile_name_kind WORK_KIND = OBJFILE_NAME_WORK;
constexpr objfile_name_kind READY_KIND = OBJFILE_NAME_WORK_READY;
constexpr objfile_name_kind SNAPSHOT_KIND = OBJFILE_NAME_SNAPSHOT;  // 0 is the mark, 1-5 the copies
constexpr int SNAPSHOT_MARK = 0;

bool form(char* path, const char* name, objfile_name_kind kind, int digit) {
  return objfile_name(path, OBJFILE_WORK_PATH_BYTES, name, kind, digit) == 0;
}

bool exists(const char* path) { return ::access(path, F_OK) == 0; }

// Creates an empty file at path (kept when it exists): 0, or -1.
int make_mark(const char* path) {
  int fd = ::open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  return ::close(fd) == 0 ? 0 : -1;
}

// Renames every file of name of kind with a part digit that exists over its part: 0, or -1.
int rename_parts(const char* name, objfile_name_kind kind) {
  int result = 0;
  for (int part = 1; part <= OBJFILE_PART_COUNT; ++part) {
    char from[OBJFILE_WORK_PATH_BYTES];
    char to[OBJFILE_PATH_BYTES];
    if (!form(from, name, kind, part) || objfile_part_path(name, part, to) != 0) return -1;
    if (exists(from) && std::rename(from, to) != 0) result = -1;
  }
  return result;
}

void unlink_parts(const char* name, objfile_name_kind kind, int first) {
  for (int part = first; part <= OBJFILE_PART_COUNT; ++part) {
    char path[OBJFILE_WORK_PATH_BYTES];
    if (form(path, name, kind, part)) ::unlink(path);
  }
}

}  // namespace

int objfile_work_path(const char* name, int part, char* path) {
  if (name == nullptr || part < 1 || part > OBJFILE_PART_COUNT) return -1;
  return form(path, name, WORK_KIND, part) ? 0 : -1;
}

void objfile_work_discard(const char* name) {
  char ready[OBJFILE_WORK_PATH_BYTES];
  if (form(ready, name, READY_KIND, -1)) ::unlink(ready);
  unlink_parts(name, WORK_KIND, 1);
}

int objfile_work_commit(const char* name) {
  char ready[OBJFILE_WORK_PATH_BYTES];
  if (!form(ready, name, READY_KIND, -1) || make_mark(ready) != 0) return -1;
  if (rename_parts(name, WORK_KIND) != 0) return -1;
  return ::unlink(ready) == 0 ? 0 : -1;
}

int objfile_snapshot_take(const char* name) {
  char mark[OBJFILE_WORK_PATH_BYTES];
  if (!form(mark, name, SNAPSHOT_KIND, SNAPSHOT_MARK)) return OBJ_R_TOO_LONG;
  for (int part = 1; part <= OBJFILE_PART_COUNT; ++part) {
    char file[OBJFILE_PATH_BYTES];
    char copy[OBJFILE_WORK_PATH_BYTES];
    if (objfile_part_path(name, part, file) != 0 || !form(copy, name, SNAPSHOT_KIND, part)) {
      for (int made = 1; made < part; ++made) {
        if (form(copy, name, SNAPSHOT_KIND, made)) ::unlink(copy);
      }
      return OBJ_R_TOO_LONG;
    }
    // A copy is made whole or not at all (written beside its target and renamed).
    if (compiler_copy_file(file, copy) != UTIL32_COPY_DONE) {
      for (int made = 1; made < part; ++made) {
        if (form(copy, name, SNAPSHOT_KIND, made)) ::unlink(copy);
      }
      return OBJ_R_FILE_D01 + part - 1;
    }
  }
  if (make_mark(mark) != 0) {
    unlink_parts(name, SNAPSHOT_KIND, 1);
    return OBJ_R_HEADER_WRITE;
  }
  return OBJ_OK;
}

int objfile_snapshot_restore(const char* name) {
  char mark[OBJFILE_WORK_PATH_BYTES];
  if (!form(mark, name, SNAPSHOT_KIND, SNAPSHOT_MARK)) return -1;
  // Whatever a rebuild of the changed files left half done belongs to the import undone here.
  objfile_work_discard(name);
  if (rename_parts(name, SNAPSHOT_KIND) != 0) return -1;
  return ::unlink(mark) == 0 ? 0 : -1;
}

void objfile_snapshot_drop(const char* name) {
  char mark[OBJFILE_WORK_PATH_BYTES];
  if (form(mark, name, SNAPSHOT_KIND, SNAPSHOT_MARK)) ::unlink(mark);
  unlink_parts(name, SNAPSHOT_KIND, 1);
}

int objfile_replace_finish(const char* name) {
  char path[OBJFILE_WORK_PATH_BYTES];
  if (!form(path, name, SNAPSHOT_KIND, SNAPSHOT_MARK)) return -1;
  if (exists(path)) return objfile_snapshot_restore(name);
  unlink_parts(name, SNAPSHOT_KIND, 1);
  if (!form(path, name, READY_KIND, -1)) return -1;
  if (exists(path)) {
    if (rename_parts(name, WORK_KIND) != 0) return -1;
    return ::unlink(path) == 0 ? 0 : -1;
  }
  unlink_parts(name, WORK_KIND, 1);
  return 0;
}

int objfile_replace_pair(const char* name, int data_part, const char* data_from,
                         const char* index_from) {
  char data[OBJFILE_WORK_PATH_BYTES];
  char index[OBJFILE_WORK_PATH_BYTES];
  if (data_part < 1 || data_part > 2 || objfile_work_path(name, data_part, data) != 0 ||
      objfile_work_path(name, data_part + 2, index) != 0)
    return -1;
  objfile_work_discard(name);
  if (std::rename(data_from, data) != 0 || std::rename(index_from, index) != 0) {
    objfile_work_discard(name);
    return -1;
  }
  return objfile_work_commit(name);
}
