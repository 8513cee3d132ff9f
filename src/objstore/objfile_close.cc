// Closing an object file (ops 23, 24): both data files with their index files, the header saved
// when ids were handed out or records changed, ".d05" closed, and the descriptor cleared. The
// close with rebuild then compacts both data files and builds their index files anew when
// records were deleted or rewritten; it keeps the single-writer lock on ".d05" until the rebuild
// is over, so that no other writer opens the files in between. A failing close still closes
// everything it can and always clears the descriptor; its result is the last failure, in the
// order of the steps (20 over 17 over 19 over 18, and 47 over 46 after them).
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "frame/obj_write_mode.h"
#include "objdb/rec_data.h"
#include "objstore/obj_codes.h"
#include "objstore/obj_rebuild.h"
#include "objstore/objfile_header_format.h"
#include "objstore/objfile_set.h"

namespace {

bool changed(const objfile_desc* desc) {
  return desc->change_state == OBJFILE_REWRITTEN || desc->change_state == OBJFILE_IDS_ISSUED;
}

// Closes the engine files, saves the header when save_header is set and closes ".d05". When
// keep_lock is not null, a duplicate of the ".d05" descriptor is left there (or -1) so that the
// writer lock outlives the stream. The result is the last failure code, else 0.
int close_files(obj_request* request, bool save_header, int* keep_lock) {
  objfile_desc* desc = request->objfile;
  int result = OBJ_OK;
  int closed = rec_close_file(desc->obj_file_no, request->session);
  if (closed != 0) {
    request->engine_result = closed;
    result = OBJ_R_CLOSE_D01;
  }
  closed = rec_close_file(desc->attr_file_no, request->session);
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

// The five paths of the descriptor's name are formed before the descriptor is cleared.
struct rebuild_paths {
  char data[2][OBJFILE_PATH_BYTES];
  char index[2][OBJFILE_PATH_BYTES];
};

}  // namespace

int objfile_set_close(obj_request* request) {
  objfile_desc* desc = request->objfile;
  // A descriptor without its ".d05" stream is not open: there is nothing to close, and its
  // zero file numbers may belong to another object file.
  if (desc->header_file == nullptr) {
    std::memset(desc, 0, sizeof *desc);
    return OBJ_OK;
  }
  int result = close_files(request, current_write_mode == 1 && changed(desc), nullptr);
  std::memset(desc, 0, sizeof *desc);
  return result;
}

int objfile_set_close_rebuild(obj_request* request) {
  objfile_desc* desc = request->objfile;
  if (desc->header_file == nullptr) {
    std::memset(desc, 0, sizeof *desc);
    return OBJ_OK;
  }
  bool rebuild = desc->change_state == OBJFILE_REWRITTEN;
  rebuild_paths paths;
  if (rebuild) {
    objfile_part_path(desc->name, 1, paths.data[0]);
    objfile_part_path(desc->name, 3, paths.index[0]);
    objfile_part_path(desc->name, 2, paths.data[1]);
    objfile_part_path(desc->name, 4, paths.index[1]);
  }
  int lock_fd = -1;
  int result = close_files(request, changed(desc), rebuild ? &lock_fd : nullptr);
  if (rebuild) {
    if (obj_rebuild_file(request, paths.data[0], paths.index[0], OBJ_REBUILD_OBJECTS) != OBJ_OK) {
      result = OBJ_R_REBUILD_D01;
    }
    if (obj_rebuild_file(request, paths.data[1], paths.index[1], OBJ_REBUILD_ATTRIBUTES) !=
        OBJ_OK) {
      result = OBJ_R_REBUILD_D02;
    }
  }
  if (lock_fd >= 0) ::close(lock_fd);
  std::memset(desc, 0, sizeof *desc);
  return result;
}

int objfile_set_close_changed(obj_request* request) {
  return current_write_mode == 1 ? objfile_set_close_rebuild(request) : objfile_set_close(request);
}
