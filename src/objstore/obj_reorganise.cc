// Op 28: reorganisation of an object file on its files on disk, one half (data file with its
// index file) at a time: recount, compact and reindex a copy and put it in place; when that
// fails (a failed compaction included), copy the live records of fresh copies into a new data
// file, index it and put that in place. The work files go again on every path.
//
// A data file and its index file are put in place together by rename (objfile_replace.h), so that
// a process ending at any moment leaves the old pair or the new one. Whatever an earlier process
// left half done is finished first, as an open would.
#include "objstore/obj_reorganise.h"

#include <cstdio>
#include <cstring>

#include "engine/data/rec_codes.h"
#include "engine/data/rec_session.h"
#include "objdb/rec_data.h"
#include "objdb/rec_maintenance.h"
#include "objstore/obj_codes.h"
#include "objstore/obj_convert.h"
#include "objstore/obj_progress.h"
#include "objstore/obj_rebuild.h"
#include "objstore/objfile_header_format.h"
#include "objstore/objfile_names.h"
#include "objstore/objfile_repair.h"
#include "objstore/objfile_replace.h"
#include "objstore/objfile_set.h"
#include "util32.h"

namespace {


// The paths of one object file: its five files, their copies (".b0N") and the new data files
// of the fallback (".n01", ".n02"), index 1-5.
struct reorganise_paths {
  char data[OBJFILE_PART_COUNT + 1][OBJFILE_PATH_BYTES];
  char copy[OBJFILE_PART_COUNT + 1][OBJFILE_PATH_BYTES];
  char fresh[3][OBJFILE_PATH_BYTES];
};

// 0, or OBJ_R_TOO_LONG when the name is too long for a path.
int form_paths(const char* name, reorganise_paths* paths) {
  for (int part = 1; part <= OBJFILE_PART_COUNT; ++part) {
    if (objfile_name(paths->data[part], OBJFILE_PATH_BYTES, name, OBJFILE_NAME_PART, part) != 0 ||
        objfile_name(paths->copy[part], OBJFILE_PATH_BYTES, name, OBJFILE_NAME_SOURCE_COPY,
                     part) != 0)
      return OBJ_R_TOO_LONG;
  }
  for (int part = 1; part <= 2; ++part) {
    if (objfile_name(paths->fresh[part], OBJFILE_PATH_BYTES, name, OBJFILE_NAME_FRESH, part) != 0)
      return OBJ_R_TOO_LONG;
  }
  return OBJ_OK;
}

// Puts a rebuilt data file and its index file in place of the object file's pair part (1 or 2)
// as one step: 0, or failed (nothing changed then).
int put_in_place(const char* name, int part, const char* data_from, const char* index_from,
                 int failed) {
  obj_progress_report("reorg", part, 2);  // the host's progress function, if it set one
  return objfile_replace_pair(name, part, data_from, index_from) == 0 ? OBJ_OK : failed;
}

// Closes an engine file; a close that failed before it let go of the file (its header could
// not be written) is tried once more, so that no file slot of the session stays taken.
void close_file(int file, int session) { objfile_close_engine_file(file, session); }

// Compacts the copy data_copy: true when it holds its records whole afterwards, compacted or
// with nothing to remove. A compaction that fails part way may leave records half moved; such a
// copy must not be indexed and put in place (the rebuild passes over a failed compaction), so
// the half goes to its fallback instead.
bool compacted(obj_request* request, const char* data_copy, uint8_t* buffer, int32_t capacity) {
  const int session = request->session;
  const int file = rec_open_data_file(data_copy, session);
  request->engine_result = file;
  if (file < 0) return false;
  rec_set_scrambling(file, 1);
  int32_t removed = 0;
  const int rc = rec_compact_data_file_n(file, buffer, capacity, &removed, session);
  request->engine_result = rc;
  const int closed = objfile_close_engine_file(file, session);
  return (rc == 0 || rc == REC_E_NOTHING_TO_COMPACT) && closed == 0;
}

// The data files the session holds open, one bit per file number.
uint32_t open_files(int session) {
  uint32_t open = 0;
  for (int f = 0; f < REC_FILE_SLOT_COUNT; ++f) {
    if (rec_check_file(f, session) == 0) open |= 1u << f;
  }
  return open;
}

// obj_rebuild_file, with every data file that a failed close inside it left open closed again.
int rebuild(obj_request* request, const char* data_path, const char* index_path, int which) {
  const uint32_t before = open_files(request->session);
  const int result = obj_rebuild_file(request, data_path, index_path, which);
  const uint32_t strays = open_files(request->session) & ~before;
  for (int f = 0; f < REC_FILE_SLOT_COUNT; ++f) {
    if (strays & (1u << f)) close_file(f, request->session);
  }
  return result;
}

// One half: data file part, index file part + 2, new data file fresh[part]. 0, failed, or an
// OBJ_R_REBUILD_OPEN/CLOSE/INDEX code.
int reorganise_half(obj_request* request, const char* name, const reorganise_paths& paths,
                    int part, int which, int failed) {
  const char* data = paths.data[part];
  const char* index = paths.data[part + 2];
  const char* data_copy = paths.copy[part];
  const char* index_copy = paths.copy[part + 2];
  const char* fresh = paths.fresh[part];
  uint8_t* buffer = which == OBJ_REBUILD_OBJECTS ? request->object_rec : request->attribute_rec;
  const int32_t capacity =
      which == OBJ_REBUILD_OBJECTS ? OBJ_OBJECT_REC_BYTES : OBJ_ATTRIBUTE_REC_BYTES;

  // The recount puts right a header that disagrees with the records; its outcome is left to the
  // rebuild, which fails on a file it cannot use.
  const int file = rec_recover_data_file_n(data_copy, buffer, capacity, request->session);
  if (file >= 0) close_file(file, request->session);
  int result = compacted(request, data_copy, buffer, capacity)
                   ? rebuild(request, data_copy, index_copy, which)
                   : failed;
  if (result == OBJ_OK) {
    result = put_in_place(name, part, data_copy, index_copy, failed);
    std::remove(data_copy);
    std::remove(index_copy);
    return result;
  }

  // Fallback: fresh copies, the live records in key order into the new data file, its index.
  compiler_copy_file(data, data_copy);
  compiler_copy_file(index, index_copy);
  if (obj_copy_records(request, data_copy, index_copy, fresh, which, 0) != OBJ_OK) {
    result = failed;
  } else {
    result = rebuild(request, fresh, index_copy, which);
    if (result == OBJ_OK) result = put_in_place(name, part, fresh, index_copy, failed);
  }
  std::remove(data_copy);
  std::remove(fresh);
  std::remove(index_copy);
  return result;
}

}  // namespace

int obj_op_reorganise(obj_request* request) {
  char name[OBJFILE_NAME_BYTES];
  std::memcpy(name, request->objfile->name, sizeof name);
  name[sizeof name - 1] = '\0';
  reorganise_paths paths;
  int result = form_paths(name, &paths);
  if (result != OBJ_OK) return result;

  result = objfile_recover(request, name, 1);
  if (result != OBJ_OK) return result;
  // Holding the writer lock keeps another process from writing the object file meanwhile.
  FILE* header_file = std::fopen(paths.data[5], "rb+");
  if (header_file == nullptr) return OBJ_R_FILE_D05;
  if (objfile_lock_writer(header_file) != 0) {
    std::fclose(header_file);
    return OBJ_R_FILE_D05;
  }
  // Only a current-version object file is reorganised: one of the earlier version has to be
  // converted first, and after a failed conversion its copies ".b01"-".b05" are the only intact
  // data, which the copies of op 28 would replace.
  objfile_header header = {0, 0, 0};
  if (objfile_read_header(header_file, &header) != 0 || header.version != OBJFILE_VERSION) {
    std::fclose(header_file);
    return OBJ_R_FILE_D05;
  }

  for (int part = 1; part <= OBJFILE_PART_COUNT; ++part)
    compiler_copy_file(paths.data[part], paths.copy[part]);
  const int objects =
      reorganise_half(request, name, paths, 1, OBJ_REBUILD_OBJECTS, OBJ_R_CONVERT_OBJECTS);
  const int attributes =
      reorganise_half(request, name, paths, 2, OBJ_REBUILD_ATTRIBUTES, OBJ_R_CONVERT_ATTRIBUTES);
  std::remove(paths.copy[5]);
  std::fclose(header_file);
  return objects != OBJ_OK ? objects : attributes;
}
