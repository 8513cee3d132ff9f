// Closing an object file with compaction only when its deleted records pass a share of its
// records (objdb_close.h). The counts are the engine's own, kept current while the files are
// open, so the decision reads no file.
#include <cstdint>

#include "frame/obj_dispatch.h"
#include "frame/obj_request_block.h"
#include "frame/objfile_table.h"
#include "objdb/objdb.h"
#include "objdb/objdb_close.h"
#include "objdb/rec_dbf.h"

namespace {

// 1 when the data file file_number of the open object file passes the share.
bool file_due(int file_number, int32_t session) {
  int32_t records = 0, deleted = 0, record_length = 0, current = 0, fields = 0;
  if (rec_file_info(file_number, &records, &deleted, &record_length, &current, &fields,
                    session) < 0)
    return false;
  return objdb_compaction_due(records, deleted) != 0;
}

}  // namespace

int objdb_compaction_due(int records, int deleted) {
  if (records <= 0 || deleted <= 0) return 0;
  return static_cast<int64_t>(deleted) * 100 >
                 static_cast<int64_t>(records) * OBJDB_COMPACT_SHARE_PERCENT
             ? 1
             : 0;
}

int objdb_close_auto(const char* objfile) {
  obj_request* request = obj_request_block();
  if (request == nullptr || objfile == nullptr) return _qe_ld_33(objfile);
  const int slot = objfile_find(objfile);
  if (slot < 0) return 1;
  objfile_desc* desc = &objfile_table[slot];
  if (desc->write_mode != 1) return objfile_close(objfile, OBJ_OP_CLOSE);
  const bool due = file_due(desc->obj_file_no, request->session) ||
                   file_due(desc->attr_file_no, request->session);
  if (!due) return objfile_close(objfile, OBJ_OP_CLOSE);
  // The close with rebuild compacts an object file whose records were deleted or rewritten;
  // deletions of earlier sessions count as well.
  desc->change_state = OBJFILE_REWRITTEN;
  return objfile_close(objfile, OBJ_OP_CLOSE_REBUILD);
}
