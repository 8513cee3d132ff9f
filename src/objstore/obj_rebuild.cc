// Rebuilding a data file with its index file: open, compact, close, open again, replace the
// index file by one built over the records, close. A compaction that fails part way ends the
// rebuild (OBJ_R_REBUILD_INDEX): its file holds records moved but not counted, and must not be
// indexed.
//
// Records are moved through a buffer that holds any record body the data file format allows
// (its length field is 16 bits), so a damaged file with an over-long record cannot overrun it;
// the buffer is released on every path. The data file is opened for writing whatever the
// object file's mode, as the rebuild rewrites it.
#include <cstdio>

#include "engine/data/rec_codes.h"
#include "engine/data/rec_compact.h"
#include "engine/data/rec_engine_files.h"
#include "objdb/rec_data.h"
#include "objdb/rec_dbf.h"
#include "objdb/rec_index.h"
#include "objdb/rec_maintenance.h"
#include "objstore/obj_codes.h"
#include "objstore/obj_rebuild.h"
#include "objstore/objfile_set.h"
#include "objstore/objfile_keys.h"
#include "util32.h"

namespace {

int open_scrambled(obj_request* request, const char* data_path) {
  int file = rec_open_data_file(data_path, request->session);
  request->engine_result = file;
  if (file >= 0) rec_set_scrambling(file, 1);
  return file;
}

// Opens the data file at data_path again and builds its index file at index_path, then closes
// both.
int index_over(obj_request* request, const char* data_path, const char* index_path, int which,
               void* buffer) {
  const int file = open_scrambled(request, data_path);
  if (file < 0) return OBJ_R_REBUILD_OPEN;
  std::remove(index_path);
  int result =
      obj_build_index(request, file, index_path, which, buffer) < 0 ? OBJ_R_REBUILD_INDEX : OBJ_OK;
  int engine_code = request->engine_result;
  const int closed = objfile_close_engine_file(file, request->session);
  if (closed != 0) {
    request->engine_result = closed;
    return OBJ_R_REBUILD_CLOSE;
  }
  if (result != OBJ_OK) request->engine_result = engine_code;
  return result;
}

int rebuild(obj_request* request, const char* data_path, const char* index_path, int which,
            void* buffer) {
  int session = request->session;
  int file = open_scrambled(request, data_path);
  if (file < 0) return OBJ_R_REBUILD_OPEN;
  // Nothing to remove (REC_E_NOTHING_TO_COMPACT) is the common case. A compaction that fails
  // part way leaves records moved and the header counting the old ones: such a file is not
  // indexed (OBJ_R_REBUILD_INDEX).
  int32_t removed = 0;
  const int compacted =
      rec_compact_data_file_n(file, buffer, OBJ_REBUILD_BUFFER_BYTES, &removed, session);
  request->engine_result = compacted;
  int closed = objfile_close_engine_file(file, session);
  if (compacted != 0 && compacted != REC_E_NOTHING_TO_COMPACT) {
    request->engine_result = compacted;
    return OBJ_R_REBUILD_INDEX;
  }
  request->engine_result = closed;
  if (closed != 0) return OBJ_R_REBUILD_CLOSE;

  return index_over(request, data_path, index_path, which, buffer);
}

}  // namespace

int obj_build_index(obj_request* request, int file, const char* index_path, int which,
                    void* buffer) {
  unsigned char key[REC_KEY_DESCRIPTOR_BYTES];
  if (which == OBJ_REBUILD_OBJECTS) {
    objfile_name_key(key);
  } else {
    objfile_owner_key(key);
  }
  int deleted = 0;
  int first = rec_read_first_n(file, buffer, OBJ_REBUILD_BUFFER_BYTES, &deleted, request->session);
  int index = first == REC_E_NO_RECORDS
                  ? rec_create_index_file(file, index_path, 1, key, request->session)
                  : rec_build_index_file(file, index_path, 1, key, buffer, request->session);
  request->engine_result = index;
  return index < 0 ? index : 0;
}

int obj_rebuild_from_live(obj_request* request, const char* live_path, const char* data_path,
                          const char* index_path, int which, bool* data_made) {
  *data_made = false;
  request->engine_result = 0;
  int32_t handle = 0;
  void* buffer = qe_falloc(OBJ_REBUILD_BUFFER_BYTES, &handle);
  if (buffer == nullptr) return OBJ_R_REBUILD_OPEN;
  const int session = request->session;
  int live = -1;
  {
    rec_write_opens_scope reading(0);
    live = open_scrambled(request, live_path);
  }
  if (live < 0) {
    qe_ffree(handle);
    return OBJ_R_REBUILD_OPEN;
  }
  int32_t records = 0, deleted = 0, length = 0, current = 0, fields = 0;
  int result = OBJ_OK;
  int rc = rec_file_info(live, &records, &deleted, &length, &current, &fields, session);
  if (rc == 0 && deleted == 0) {
    // Compaction would change nothing: the index file is built over the file where it lies.
    std::remove(index_path);
    if (obj_build_index(request, live, index_path, which, buffer) < 0) result = OBJ_R_REBUILD_INDEX;
  } else if (rc == 0) {
    rec_write_opens_scope writing(1);
    int32_t removed = 0;
    rc = rec_compact_data_file_into(live, data_path, buffer, OBJ_REBUILD_BUFFER_BYTES, &removed,
                                    session);
    if (rc >= 0) {
      *data_made = true;
      const int closed = objfile_close_engine_file(rc, session);
      rc = closed != 0 ? closed : 0;
      result = closed != 0 ? OBJ_R_REBUILD_CLOSE : OBJ_OK;
    } else {
      result = rc == REC_E_CREATE_FAILED ? OBJ_R_REBUILD_OPEN : OBJ_R_REBUILD_INDEX;
    }
    request->engine_result = rc;
  } else {
    request->engine_result = rc;
    result = OBJ_R_REBUILD_OPEN;
  }
  const int engine_code = request->engine_result;
  const int closed = objfile_close_engine_file(live, session);
  if (closed != 0 && result == OBJ_OK) {
    request->engine_result = closed;
    result = OBJ_R_REBUILD_CLOSE;
  } else {
    request->engine_result = engine_code;
  }
  if (result == OBJ_OK && *data_made) {
    rec_write_opens_scope writing(1);
    result = index_over(request, data_path, index_path, which, buffer);
  }
  qe_ffree(handle);
  return result;
}

int obj_rebuild_file(obj_request* request, const char* data_path, const char* index_path,
                     int which) {
  request->engine_result = 0;
  int32_t handle = 0;
  void* buffer = qe_falloc(OBJ_REBUILD_BUFFER_BYTES, &handle);
  if (buffer == nullptr) return OBJ_R_REBUILD_OPEN;
  rec_write_opens_scope writing(1);
  int result = rebuild(request, data_path, index_path, which, buffer);
  qe_ffree(handle);
  return result;
}
