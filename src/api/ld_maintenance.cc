// The object-file maintenance exports: backup (`_qe_ld_35`), copy (`_qe_ld_36`) and delete
// (`_qe_ld_26`) of the five files of an object file, and its reorganisation (`_qe_ld_37`: a
// backup, then op 28 on the scratch descriptor).
//
// These calls work on the files on disk. An object file that a call concerns and that is open in
// the table is closed first: its header image and id counters are newer than its ".d05", and a
// later close would write that stale state over the result. A source is closed as the library
// end closes it (op 23, compacting changed data files), so that the files copied are those a
// normal close leaves; a copy's target and a deleted object file are closed with op 24, since
// their files are replaced or removed anyway. A source whose close fails is not copied: the
// call ends with the close's code in `result`, and no backup or target is written from files
// that the failed close may have left half done.
//
// Backup, copy and delete then try all five files, ".d01" to ".d05", and answer with the outcome
// of the last one. Before library start they touch no file.
#include <cstdio>
#include <cstring>

#include "frame/obj_dispatch.h"
#include "frame/obj_request_block.h"
#include "frame/objfile_table.h"
#include "objdb/objdb.h"
#include "objstore/obj_codes.h"
#include "objstore/objfile_set.h"
#include "util32.h"

namespace {

constexpr int OBJFILE_PARTS = 5;        // ".d01" to ".d05"
constexpr int REMOVE_FAILED = -1;       // what the runtime's remove gives for a failure

// The request block when the library runs and name (null: the empty name) is short enough for
// every path built from it; else null, with result 14 for a name that does not fit.
obj_request* begin_on(const char** name) {
  obj_request* request = obj_request_block();
  if (request == nullptr) return nullptr;
  if (*name == nullptr) *name = "";
  if (std::strlen(*name) > static_cast<size_t>(OBJFILE_NAME_MAX_CHARS)) {
    request->result = OBJ_R_TOO_LONG;
    return nullptr;
  }
  return request;
}

// The path of backup part i (1-5, ".bk1" to ".bk5") of a name that fits.
void backup_part_path(const char* name, int part, char* path) {
  std::snprintf(path, OBJFILE_PATH_BYTES, "%s.bk%d", name, part);
}

// Copies the five files of from over those of to (or, for backup, over from's ".bk1"-".bk5"):
// the result of the last copy. Both names fit.
int copy_parts(const char* from, const char* to, bool backup) {
  int last = UTIL32_COPY_FAILED;
  for (int part = 1; part <= OBJFILE_PARTS; ++part) {
    char from_path[OBJFILE_PATH_BYTES];
    char to_path[OBJFILE_PATH_BYTES];
    objfile_part_path(from, part, from_path);
    if (backup) {
      backup_part_path(from, part, to_path);
    } else {
      objfile_part_path(to, part, to_path);
    }
    last = compiler_copy_file(from_path, to_path);
  }
  return last;
}

// True when the five files of name exist; else result 20 + the number of the first missing.
bool parts_exist(obj_request* request, const char* name) {
  for (int part = 1; part <= OBJFILE_PARTS; ++part) {
    char path[OBJFILE_PATH_BYTES];
    objfile_part_path(name, part, path);
    if (!ffile_exists(path)) {
      request->result = OBJ_R_FILE_D01 + part - 1;
      return false;
    }
  }
  return true;
}

}  // namespace

int _qe_ld_35(const char* objfile) {
  if (begin_on(&objfile) == nullptr) return UTIL32_COPY_FAILED;
  if (!objfile_close(objfile, OBJ_OP_CLOSE_REBUILD)) return UTIL32_COPY_FAILED;
  return copy_parts(objfile, objfile, true);
}

int _qe_ld_36(const char* from_objfile, const char* to_objfile) {
  if (begin_on(&from_objfile) == nullptr || begin_on(&to_objfile) == nullptr) {
    return UTIL32_COPY_FAILED;
  }
  if (!objfile_close(from_objfile, OBJ_OP_CLOSE_REBUILD)) return UTIL32_COPY_FAILED;
  // The target's files are replaced whole, so a failing close of it does not stop the copy.
  objfile_close(to_objfile, OBJ_OP_CLOSE);
  return copy_parts(from_objfile, to_objfile, false);
}

int _qe_ld_26(const char* objfile) {
  if (begin_on(&objfile) == nullptr) return REMOVE_FAILED;
  objfile_close(objfile, OBJ_OP_CLOSE);
  int last = REMOVE_FAILED;
  for (int part = 1; part <= OBJFILE_PARTS; ++part) {
    char path[OBJFILE_PATH_BYTES];
    objfile_part_path(objfile, part, path);
    last = std::remove(path);
  }
  return last;
}

int _qe_ld_37(const char* objfile) {
  obj_request* request = begin_on(&objfile);
  if (request == nullptr) return 0;
  // The backup closes the object file as well; closing here first lets a failed close stop the
  // reorganisation, whose result the backup does not report.
  if (!objfile_close(objfile, OBJ_OP_CLOSE_REBUILD)) return 0;
  _qe_ld_35(objfile);
  if (!parts_exist(request, objfile)) return 0;
  std::memset(&objfile_scratch, 0, sizeof objfile_scratch);
  std::memcpy(objfile_scratch.name, objfile, std::strlen(objfile) + 1);
  request->objfile = &objfile_scratch;
  request->op = OBJ_OP_REORGANISE;
  obj_dispatch(request);
  return request->result == OBJ_OK ? 1 : 0;
}
