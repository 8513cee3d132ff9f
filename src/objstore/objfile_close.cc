// Closing an object file (ops 23, 24): both data files with their index files, the header saved
// when ids were handed out or records changed, ".d05" closed, and the descriptor cleared. The
// close with rebuild then compacts both data files and builds their index files anew when
// records were deleted or rewritten; it keeps the single-writer lock on ".d05" until the rebuild
// is over, so that no other writer opens the files in between. A failing close still closes
// everything it can and always clears the descriptor; its result is the last failure, in the
// order of the steps (20 over 17 over 19 over 18, and 47 over 46 after them).
//
// The rebuild never changes the live files: each data file with deleted records is compacted
// into a new file under its work name and given a new index file under its work name (one
// without deleted records, which compaction would leave as it is, gets only a new index file
// built over it where it lies), and the new files are put in place by rename
// (objfile_replace.h), so that a process ending at any moment leaves the old or the new files
// whole. A close that wrote everything, after a session in which no write to the
// object file failed, removes the writer mark; otherwise the next open repairs the object file.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "engine/data/rec_session.h"
#include "objdb/rec_data.h"
#include "objstore/obj_codes.h"
#include "objstore/obj_rebuild.h"
#include "objstore/objfile_header_format.h"
#include "objstore/objfile_repair.h"
#include "objstore/objfile_replace.h"
#include "objstore/objfile_set.h"

namespace {

bool changed(const objfile_desc* desc) {
  return desc->change_state == OBJFILE_REWRITTEN || desc->change_state == OBJFILE_IDS_ISSUED;
}

// True when the descriptor knows which file its ".d01" was at open and the path names another
// file now (replaced or removed meanwhile): what was written went to a file no longer in place.
bool d01_replaced(const objfile_desc* desc) {
  if (!desc->identity_known) return false;
  char path[OBJFILE_PATH_BYTES];
  if (objfile_part_path(desc->name, 1, path) != 0) return false;
  struct stat info;
  if (::stat(path, &info) != 0) return true;
  return static_cast<uint64_t>(info.st_dev) != desc->identity_device ||
         static_cast<uint64_t>(info.st_ino) != desc->identity_inode;
}

// Closes the engine files, saves the header when save_header is set and closes ".d05". When
// keep_lock is not null, a duplicate of the ".d05" descriptor is left there (or -1) so that the
// writer lock outlives the stream. The result is the last failure code, else 0.
int close_files(obj_request* request, bool save_header, int* keep_lock) {
  objfile_desc* desc = request->objfile;
  int result = OBJ_OK;
  int closed = objfile_close_engine_file(desc->obj_file_no, request->session);
  if (closed != 0) {
    request->engine_result = closed;
    result = OBJ_R_CLOSE_D01;
  } else if (d01_replaced(desc)) {
    result = OBJ_R_CLOSE_D01;
  }
  closed = objfile_close_engine_file(desc->attr_file_no, request->session);
  if (closed != 0) {
    request->engine_result = closed;
    result = OBJ_R_CLOSE_D02;
  }
  if (save_header && objfile_write_header(desc->header_file, {OBJFILE_VERSION, desc->last_id,
                                                              desc->free_id_count}) != 0) {
    result = OBJ_R_HEADER_WRITE;
  }
  if (keep_lock != nullptr) *keep_lock = ::dup(fileno(desc->header_file));
  int stream = std::fclose(desc->header_file);
  desc->header_file = nullptr;
  request->engine_result = stream;
  if (stream != 0) result = OBJ_R_CLOSE_D05;
  return result;
}

// Rebuilds data file part (1 or 2) of the object file name with its index file under their
// work names: a copy of the data file is compacted and indexed anew. 0, or OBJ_R_REBUILD_OPEN,
// OBJ_R_REBUILD_CLOSE or OBJ_R_REBUILD_INDEX (the work files are deleted again then).
int rebuild_into_work(obj_request* request, const char* name, int part) {
  char live[OBJFILE_PATH_BYTES];
  char data[OBJFILE_WORK_PATH_BYTES];
  char index[OBJFILE_WORK_PATH_BYTES];
  if (objfile_part_path(name, part, live) != 0 || objfile_work_path(name, part, data) != 0 ||
      objfile_work_path(name, part + 2, index) != 0)
    return OBJ_R_REBUILD_OPEN;
  ::unlink(data);
  ::unlink(index);
  const int which = part == 1 ? OBJ_REBUILD_OBJECTS : OBJ_REBUILD_ATTRIBUTES;
  bool data_made = false;
  const int result = obj_rebuild_from_live(request, live, data, index, which, &data_made);
  if (result != OBJ_OK) {
    ::unlink(data);
    ::unlink(index);
  }
  return result;
}

}  // namespace

int objfile_set_close(obj_request* request) {
  objfile_desc* desc = request->objfile;
  // A descriptor without its ".d05" stream is not open: there is nothing to close, and its
  // zero file numbers may belong to another object file.
  if (desc->header_file == nullptr) {
    std::memset(desc, 0, sizeof *desc);
    return OBJ_OK;
  }
  const bool writer = desc->write_mode == 1;
  // Asked before the engine files are closed, since the engine keeps it with their handles.
  const bool failed = objfile_write_failed(desc, request->session);
  char name[OBJFILE_NAME_BYTES];
  std::memcpy(name, desc->name, sizeof name);
  int result = close_files(request, rec_get_write_opens() == 1 && changed(desc), nullptr);
  if (writer && result == OBJ_OK && !failed) objfile_unmark_writer(name);
  std::memset(desc, 0, sizeof *desc);
  return result;
}

int objfile_set_close_rebuild(obj_request* request) {
  objfile_desc* desc = request->objfile;
  if (desc->header_file == nullptr) {
    std::memset(desc, 0, sizeof *desc);
    return OBJ_OK;
  }
  const bool writer = desc->write_mode == 1;
  const bool failed = objfile_write_failed(desc, request->session);
  // Files that a failed write left short are not compacted: the repair at the next open makes
  // them agree first.
  const bool rebuild = desc->change_state == OBJFILE_REWRITTEN && !failed;
  char name[OBJFILE_NAME_BYTES];
  std::memcpy(name, desc->name, sizeof name);
  int lock_fd = -1;
  int result = close_files(request, changed(desc), rebuild ? &lock_fd : nullptr);
  if (rebuild) {
    objfile_work_discard(name);
    const int objects = rebuild_into_work(request, name, 1);
    const int attributes = rebuild_into_work(request, name, 2);
    if (objects != OBJ_OK) result = OBJ_R_REBUILD_D01;
    if (attributes != OBJ_OK) result = OBJ_R_REBUILD_D02;
    // Each rebuilt pair replaces its old pair; a pair whose rebuild failed stays as it was.
    if ((objects == OBJ_OK || attributes == OBJ_OK) && objfile_work_commit(name) != 0)
      result = objects == OBJ_OK ? OBJ_R_REBUILD_D01 : OBJ_R_REBUILD_D02;
  }
  if (writer && result == OBJ_OK && !failed) objfile_unmark_writer(name);
  if (lock_fd >= 0) ::close(lock_fd);
  std::memset(desc, 0, sizeof *desc);
  return result;
}

int objfile_set_close_changed(obj_request* request) {
  return rec_get_write_opens() == 1 ? objfile_set_close_rebuild(request)
                                    : objfile_set_close(request);
}
