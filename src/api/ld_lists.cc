// The list exports of the core family: all object names, the objects meeting conditions, and the
// listed objects meeting conditions. Each takes its working buffers as blocks of the support
// library, of the sizes the caller gives, runs the operation into them, copies the result list
// into the caller's buffer on success (out is the empty text otherwise) and releases every block
// on every path. A result list that does not fit the size given fails the call. The conditions
// are borrowed for the call only: a null conditions argument means no conditions.
#include <cstring>

#include "api/ld_args.h"
#include "frame/obj_dispatch.h"
#include "frame/obj_request_block.h"
#include "objdb/objdb.h"
#include "objstore/obj_codes.h"
#include "util32.h"

namespace {

struct list_blocks {
  int32_t out_handle = 0;
  int32_t names_handle = 0;
};

void release(obj_request* request, list_blocks& blocks) {
  if (blocks.out_handle != 0) qe_ffree(blocks.out_handle);
  if (blocks.names_handle != 0) qe_ffree(blocks.names_handle);
  request->list_out = nullptr;
  request->list_out_size = 0;
  request->name_list = nullptr;
  // The conditions are the caller's array, alive only during the call.
  request->conditions = nullptr;
}

// Runs op with a result block of out_size bytes (and, when names is given, a name block of
// names_size bytes holding a copy of names); copies the result to out on success.
int run_list(const char* objfile, const char* names, int32_t names_size, char** conditions,
             char* out, int32_t out_size, int32_t op) {
  obj_request* request = obj_request_block();
  if (request == nullptr) return 0;
  if (out != nullptr && out_size > 0) out[0] = '\0';
  list_blocks blocks;
  request->list_out = static_cast<char*>(qe_falloc(out_size, &blocks.out_handle));
  bool ready = request->list_out != nullptr;
  if (ready && names != nullptr) {
    size_t length = std::strlen(names);
    request->name_list = static_cast<char*>(qe_falloc(names_size, &blocks.names_handle));
    ready = request->name_list != nullptr && length < static_cast<size_t>(names_size);
    if (ready) std::memcpy(request->name_list, names, length + 1);
  }
  if (!ready || out == nullptr) {
    request->result = OBJ_R_TOO_LONG;
    release(request, blocks);
    return 0;
  }
  request->list_out[0] = '\0';
  request->list_out_size = out_size;
  request->conditions = conditions;  // null: no conditions
  int ok = ld_run(request, objfile, op);
  if (ok) ld_copy_out(out, request->list_out, static_cast<size_t>(out_size));
  release(request, blocks);
  return ok;
}

}  // namespace

int _qe_ld_5(const char* objfile, char* out, int size) {
  return run_list(objfile, nullptr, 0, nullptr, out, size, OBJ_OP_LIST_OBJECTS);
}

int _qe_ld_1(const char* objfile, char** conditions, char* out, int size) {
  return run_list(objfile, nullptr, 0, conditions, out, size, OBJ_OP_SELECT_ALL);
}

int _qe_ld_2(const char* objfile, const char* names, int names_size, char** conditions,
             char* out, int out_size) {
  return run_list(objfile, names != nullptr ? names : "", names_size, conditions, out, out_size,
                  OBJ_OP_SELECT_LISTED);
}
