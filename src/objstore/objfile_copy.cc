// Copying the files of an object file as one set (objfile_copy.h).
#include "objstore/objfile_copy.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <unistd.h>

#include "engine/data/rec_file_io.h"
#include "objstore/obj_codes.h"
#include "objstore/objfile_set.h"

namespace {

constexpr int32_t COPY_CHUNK = 1 << 16;

// The error of the file layer's last failing call, never 0.
int layer_error() {
  int error = rec_io_last_error();
  return error != 0 ? error : EIO;
}

bool work_path(const char* target, char* path) {
  return objfile_name(path, OBJFILE_PATH_BYTES, target, OBJFILE_NAME_COPY, 0) == 0;
}

}  // namespace

int objfile_copy_one(const char* from, const char* to) {
  int in = rec_io_open(from, REC_IO_READ_ONLY, REC_IO_DENY_NONE);
  if (in < 0) return layer_error();
  int out = rec_io_open(to, REC_IO_READ_WRITE | REC_IO_CREATE | REC_IO_EXCLUSIVE, REC_IO_DENY_NONE);
  if (out < 0) {
    int error = layer_error();
    rec_io_close(in);
    return error;
  }
  std::vector<char> chunk(COPY_CHUNK);
  int error = 0;
  for (;;) {
    int32_t got = rec_io_read(in, chunk.data(), COPY_CHUNK);
    if (got < 0) {
      error = layer_error();
      break;
    }
    if (got == 0) break;
    int32_t put = rec_io_write(out, chunk.data(), got);
    if (put != got) {
      error = put < 0 ? layer_error() : ENOSPC;
      break;
    }
  }
  if (error == 0 && rec_io_commit(out) != 0) error = layer_error();
  if (rec_io_close(out) != 0 && error == 0) error = layer_error();
  rec_io_close(in);
  return error;
}

int objfile_copy_set(const char* name, const objfile_copy_targets* targets, int* error) {
  int ignored = 0;
  if (error == nullptr) error = &ignored;
  *error = 0;
  char work[OBJFILE_PART_COUNT + 1][OBJFILE_PATH_BYTES];
  for (int part = 1; part <= OBJFILE_PART_COUNT; ++part) {
    if (!work_path(targets->paths[part], work[part])) return OBJ_R_TOO_LONG;
  }
  int result = OBJ_OK;
  int made = 0;
  for (int part = 1; part <= OBJFILE_PART_COUNT && result == OBJ_OK; ++part) {
    char from[OBJFILE_PATH_BYTES];
    if (objfile_part_path(name, part, from) != 0) return OBJ_R_TOO_LONG;
    // A work file left by a copy that ended early, or a link planted there, is removed (unlink
    // takes the link, not what it points at), and the copy is created anew.
    ::unlink(work[part]);
    *error = objfile_copy_one(from, work[part]);
    if (*error != 0) {
      result = OBJ_R_FILE_D01 + part - 1;
      // A target that was made (exclusive create succeeded) is removed; one that could not be
      // created is not ours to remove.
      if (*error != EEXIST) ::unlink(work[part]);
    } else {
      made = part;
    }
  }
  if (result != OBJ_OK) {
    for (int part = 1; part <= made; ++part) ::unlink(work[part]);
    return result;
  }
  for (int part = 1; part <= OBJFILE_PART_COUNT; ++part) {
    if (std::rename(work[part], targets->paths[part]) != 0) {
      *error = errno;
      for (int rest = part; rest <= OBJFILE_PART_COUNT; ++rest) ::unlink(work[rest]);
      return -1;
    }
  }
  return OBJ_OK;
}
