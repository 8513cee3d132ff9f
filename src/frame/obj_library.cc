// Library start and end: the request block, the engine session with its work areas (ops 18, 19
// and 25 of the object store) and the parent registry.
#include <cstring>

#include "engine/data/rec_data_cache.h"
#include "frame/obj_dispatch.h"
#include "frame/obj_request_block.h"
#include "frame/objfile_table.h"
#include "objstore/obj_lookup_memo.h"
#include "qelista.h"

int32_t parent_registry_keys = 0;
int32_t parent_registry_values = 0;

int obj_library_start(int32_t op) {
  // A second start without an end would leak the first block and strand its open object files:
  // end the running library properly first.
  if (obj_request_block() != nullptr) obj_library_end();
  if (!obj_request_block_create()) return 0;
  obj_request* request = obj_request_block();
  std::memset(objfile_table, 0, sizeof objfile_table);
  std::memset(&objfile_scratch, 0, sizeof objfile_scratch);
  request->objfile = &objfile_scratch;
  request->op = op;
  obj_dispatch(request);  // a failed engine start leaves its code in result
  objfile_count = 0;
  parent_registry_keys = list2_create();
  parent_registry_values = list2_create();
  return 1;
}

void obj_library_end() {
  obj_request* request = obj_request_block();
  if (request == nullptr) return;
  objfile_close_all(OBJ_OP_CLOSE_REBUILD);
  request->objfile = &objfile_scratch;
  request->op = OBJ_OP_ENGINE_STOP;
  obj_dispatch(request);
  rec_data_cache_free();  // every file is closed: the data read cache holds nothing now
  obj_memo_free();
  obj_request_block_release();
  list2_delete(parent_registry_keys);
  list2_delete(parent_registry_values);
  parent_registry_keys = parent_registry_values = 0;
}
