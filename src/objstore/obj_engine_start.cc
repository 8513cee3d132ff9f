// Engine start and stop for the library (ops 18, 19, 25): the two work areas of the request
// block, in which every object and attribute record is read and built, and the one engine
// session that every engine call of the library passes.
#include <cstdint>

#include "objdb/rec_data.h"
#include "objstore/obj_codes.h"
#include "objstore/objfile_set.h"
#include "util32.h"

static void free_work_areas(obj_request* request) {
  if (request->object_rec_handle != 0) qe_ffree(request->object_rec_handle);
  if (request->attribute_rec_handle != 0) qe_ffree(request->attribute_rec_handle);
  request->object_rec = nullptr;
  request->attribute_rec = nullptr;
  request->object_rec_handle = 0;
  request->attribute_rec_handle = 0;
}

int obj_engine_start(obj_request* request) {
  // A start on a block that still holds work areas would strand them: free them first.
  free_work_areas(request);
  request->object_rec =
      static_cast<uint8_t*>(qe_falloc(OBJ_OBJECT_REC_BYTES, &request->object_rec_handle));
  request->attribute_rec =
      static_cast<uint8_t*>(qe_falloc(OBJ_ATTRIBUTE_REC_BYTES, &request->attribute_rec_handle));
  if (request->object_rec == nullptr || request->attribute_rec == nullptr) {
    // Without both work areas no operation could run: the start fails as a whole.
    free_work_areas(request);
    request->session = -1;
    return OBJ_R_ENGINE_START;
  }
  int session = rec_open_session();
  request->engine_result = session;
  if (session < 0) {
    // No session: a later stop must not close a session that another user of the engine holds.
    request->session = -1;
    return OBJ_R_ENGINE_START;
  }
  request->session = session;
  if (request->objfile != nullptr) request->objfile->change_state = OBJFILE_ENGINE_STARTED;
  return OBJ_OK;
}

int obj_engine_start_locking(obj_request* request) {
  int result = obj_engine_start(request);
  if (result != OBJ_OK) return result;
  int locking = rec_set_locking('y', request->session);
  request->engine_result = locking;
  return locking < 0 ? OBJ_R_ENGINE_START : OBJ_OK;
}

int obj_engine_stop(obj_request* request) {
  if (request->session >= 0) rec_close_session(request->session);
  request->session = -1;
  free_work_areas(request);
  return OBJ_OK;
}
