// The check export (objdb_check.h): settles the object file (closing it in the table, refusing
// one another process writes, repairing one whose writer ended without closing it), then runs
// the integrity walk in the library's engine session, or in a session of its own while the
// library is not started.
#include <cstring>
#include <memory>

#include "api/ld_source_state.h"
#include "frame/obj_dispatch.h"
#include "frame/obj_request_block.h"
#include "frame/objfile_table.h"
#include "objdb/objdb_check.h"
#include "objdb/rec_data.h"
#include "objstore/obj_codes.h"
#include "objstore/objfile_check.h"

static_assert(OBJDB_CHECK_BUSY == OBJ_R_BUSY, "the check's busy code is the library's");

namespace {

int settle_and_walk(obj_request* request, const char* objfile, const objfile_check_report* report,
                    objdb_check_summary* summary) {
  int repaired = 0;
  int result = ld_settle_source(request, objfile, &repaired);
  if (result != OBJ_OK) return result;
  result = objfile_check_walk(objfile, request->session, report, summary, &request->engine_result);
  summary->repaired = repaired;
  return result;
}

}  // namespace

int objdb_check_file(const char* objfile, objdb_check_problem_fn problem,
                     objdb_check_progress_fn progress, void* context,
                     objdb_check_summary* summary) {
  objdb_check_summary ignored;
  if (summary == nullptr) summary = &ignored;
  std::memset(summary, 0, sizeof *summary);
  if (objfile == nullptr) objfile = "";
  if (std::strlen(objfile) > static_cast<size_t>(OBJFILE_NAME_MAX_CHARS)) return OBJ_R_TOO_LONG;
  const objfile_check_report report = {problem, progress, context};

  obj_request* request = obj_request_block();
  if (request != nullptr) {
    // An open object file's header image is newer than its ".d05": it is closed first.
    if (!objfile_close(objfile, OBJ_OP_CLOSE_REBUILD)) return request->result;
    return settle_and_walk(request, objfile, &report, summary);
  }
  // The library is not started: a request and an engine session of the check's own.
  auto own = std::make_unique<obj_request>();
  std::memset(own.get(), 0, sizeof *own);
  own->session = rec_open_session();
  if (own->session < 0) return OBJ_R_ENGINE_START;
  int result = settle_and_walk(own.get(), objfile, &report, summary);
  rec_close_session(own->session);
  return result;
}
