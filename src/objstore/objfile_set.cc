// Helpers of the object file set: the paths of the five files and the single-writer lock on
// ".d05". The lock is an open-file-description lock over the whole file, so it belongs to the
// stream that took it (not to the process) and goes when that stream is closed.
#include "objstore/objfile_set.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "engine/data/rec_session.h"
#include "objdb/rec_data.h"
#include "objstore/objfile_desc.h"
#include "objstore/objfile_names.h"

int objfile_part_path(const char* name, int part, char* path) {
  if (name == nullptr || std::strlen(name) > static_cast<size_t>(OBJFILE_NAME_MAX_CHARS)) return -1;
  return objfile_name(path, OBJFILE_PATH_BYTES, name, OBJFILE_NAME_PART, part) == 0 ? 0 : -1;
}

static void whole_file_lock(struct flock* fl, short type) {
  std::memset(fl, 0, sizeof *fl);
  fl->l_type = type;
  fl->l_whence = SEEK_SET;
  fl->l_start = 0;
  fl->l_len = 0;  // to the end of the file and beyond
}

int objfile_lock_writer(FILE* header_file) {
  if (header_file == nullptr) return -1;
  struct flock fl;
  whole_file_lock(&fl, F_WRLCK);
  return ::fcntl(fileno(header_file), F_OFD_SETLK, &fl) == 0 ? 0 : -1;
}

int objfile_close_engine_file(int file, int session) {
  const int closed = rec_close_file(file, session);
  if (closed != 0) rec_release_file(file, session);
  return closed;
}

bool objfile_write_failed(const objfile_desc* desc, int session) {
  if (desc->header_file == nullptr) return false;
  return desc->write_failed != 0 || rec_file_write_failed(desc->obj_file_no, session) != 0 ||
         rec_file_write_failed(desc->attr_file_no, session) != 0;
}

int objfile_writer_elsewhere(const char* path) {
  // Read access is enough to ask for a lock's holder, so a user who may only read the object
  // file learns of a writer too.
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  struct flock fl;
  whole_file_lock(&fl, F_WRLCK);
  int held = ::fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK ? 1 : 0;
  ::close(fd);
  return held;
}
