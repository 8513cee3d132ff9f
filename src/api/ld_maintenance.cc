// The object-file maintenance exports: backup (`_qe_ld_35`), copy (`_qe_ld_36`) and delete
// (`_qe_ld_26`) of the five files of an object file, and its reorganisation (`_qe_ld_37`: a
// backup, then op 28 on the scratch descriptor, then the check of the result).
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
// An object file another process holds for writing is neither read whole nor replaced nor
// deleted: the call fails with OBJ_R_BUSY. A source whose writer ended without closing it is
// repaired first (ld_source_state.h). Backup and copy write the five files as one set
// (objfile_copy.h): all five are replaced, or the call fails with the OBJ_R_FILE_D0n code of a
// missing source part n or OBJ_R_COPY_WRITE when a file could not be written, and the previous
// backup or target stays whole. Delete tries all
// five files and answers with the outcome of the last one. Before library start no file is
// touched.
#include <cstdio>
#include <cstring>

#include "api/ld_source_state.h"
#include "frame/obj_dispatch.h"
#include "frame/obj_request_block.h"
#include "frame/objfile_table.h"
#include "objdb/objdb.h"
#include "objstore/obj_codes.h"
#include "objstore/objfile_check.h"
#include "objstore/objfile_copy.h"
#include "objstore/objfile_repair.h"
#include "objstore/objfile_replace.h"
#include "objstore/objfile_set.h"
#include "util32.h"

namespace {

constexpr int REMOVE_FAILED = -1;       // what the runtime's remove gives for a failure

// The request block when the library runs and name (null: the empty name) is short enough for
// every path built from it; else null, with result OBJ_R_TOO_LONG for a name that does not fit.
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

// Copies the five files of from as one set over those of to (or, for backup, over from's
// ".bk1"-".bk5"): 1 when all five were replaced, else 0 with the code in result. Both names
// fit; from is settled and exists.
int copy_set(obj_request* request, const char* from, const char* to, bool backup) {
  objfile_copy_targets targets;
  for (int part = 1; part <= OBJFILE_PART_COUNT; ++part) {
    if (backup) {
      objfile_name(targets.paths[part], OBJFILE_PATH_BYTES, from, OBJFILE_NAME_BACKUP, part);
    } else {
      objfile_part_path(to, part, targets.paths[part]);
    }
  }
  int error = 0;
  int copied = objfile_copy_set(from, &targets, &error);
  if (copied == OBJ_R_TOO_LONG) {
    request->result = OBJ_R_TOO_LONG;
    return 0;
  }
  if (copied != OBJ_OK) {
    request->result = OBJ_R_COPY_WRITE;
    return 0;
  }
  request->result = OBJ_OK;
  return 1;
}

// True when the five files of name exist; else result the OBJ_R_FILE_D0n code of the first
// missing part n.
bool parts_exist(obj_request* request, const char* name) {
  for (int part = 1; part <= OBJFILE_PART_COUNT; ++part) {
    char path[OBJFILE_PATH_BYTES];
    objfile_part_path(name, part, path);
    if (!ffile_exists(path)) {
      request->result = OBJ_R_FILE_D01 + part - 1;
      return false;
    }
  }
  return true;
}

// Settles the source of a backup or copy and checks that its five files are there: true, or
// false with the code in result.
bool source_ready(obj_request* request, const char* name) {
  if (!objfile_close(name, OBJ_OP_CLOSE_REBUILD)) return false;
  int settled = ld_settle_source(request, name, nullptr);
  if (settled != OBJ_OK) {
    request->result = settled;
    return false;
  }
  return parts_exist(request, name);
}

// Shows each disagreement that the check of a reorganised object file found.
void show_left(void* context, const char* problem) {
  m_printf("The reorganisation of %s left a disagreement: %s",
           static_cast<const char*>(context), problem);
}

}  // namespace

int _qe_ld_35(const char* objfile) {
  obj_request* request = begin_on(&objfile);
  if (request == nullptr) return UTIL32_COPY_FAILED;
  if (!source_ready(request, objfile)) return UTIL32_COPY_FAILED;
  return copy_set(request, objfile, objfile, true);
}

int _qe_ld_36(const char* from_objfile, const char* to_objfile) {
  obj_request* request = begin_on(&from_objfile);
  if (request == nullptr || begin_on(&to_objfile) == nullptr) return UTIL32_COPY_FAILED;
  if (!source_ready(request, from_objfile)) return UTIL32_COPY_FAILED;
  // The target's files are replaced whole, so a failing close of it does not stop the copy; a
  // target another process writes is not replaced under it.
  objfile_close(to_objfile, OBJ_OP_CLOSE);
  if (ld_held_elsewhere(to_objfile)) {
    request->result = OBJ_R_BUSY;
    return UTIL32_COPY_FAILED;
  }
  if (!copy_set(request, from_objfile, to_objfile, false)) return UTIL32_COPY_FAILED;
  // Nothing of the target's earlier files is left to finish or repair: the copy is whole.
  objfile_work_discard(to_objfile);
  objfile_snapshot_drop(to_objfile);
  objfile_unmark_writer(to_objfile);
  return 1;
}

int _qe_ld_26(const char* objfile) {
  obj_request* request = begin_on(&objfile);
  if (request == nullptr) return REMOVE_FAILED;
  objfile_close(objfile, OBJ_OP_CLOSE);
  if (ld_held_elsewhere(objfile)) {
    request->result = OBJ_R_BUSY;
    return REMOVE_FAILED;
  }
  int last = REMOVE_FAILED;
  for (int part = 1; part <= OBJFILE_PART_COUNT; ++part) {
    char path[OBJFILE_PATH_BYTES];
    objfile_part_path(objfile, part, path);
    last = std::remove(path);
  }
  // With its files, what a writer or a replace left of them has nothing to apply to any more.
  objfile_work_discard(objfile);
  objfile_snapshot_drop(objfile);
  objfile_unmark_writer(objfile);
  return last;
}

int _qe_ld_37(const char* objfile) {
  obj_request* request = begin_on(&objfile);
  if (request == nullptr) return 0;
  // Without a whole backup there is no reorganisation: the backup's code stays in result.
  if (!_qe_ld_35(objfile)) return 0;
  std::memset(&objfile_scratch, 0, sizeof objfile_scratch);
  std::memcpy(objfile_scratch.name, objfile, std::strlen(objfile) + 1);
  request->objfile = &objfile_scratch;
  request->op = OBJ_OP_REORGANISE;
  obj_dispatch(request);
  if (request->result != OBJ_OK) return 0;
  // The result is walked as `objdb_check_file` walks it before success is reported; what it
  // finds is shown and the call fails with OBJ_R_CHECK_FAILED.
  objdb_check_summary summary = {};
  const objfile_check_report report = {show_left, nullptr, const_cast<char*>(objfile)};
  int walked = objfile_check_walk(objfile, request->session, &report, &summary, nullptr);
  if (walked != OBJ_OK) {
    request->result = walked;
    return 0;
  }
  if (summary.problems > 0) {
    request->result = OBJ_R_CHECK_FAILED;
    return 0;
  }
  return 1;
}
