// The result getters, the error text exports and the version. Every code, known or not, gets
// the one generic text (obj_error_text.h). Before library start (no request block) the getters
// answer with the code for "not started" and an engine result of 0.
#include "frame/obj_request_block.h"
#include "objdb/objdb.h"
#include "objstore/obj_codes.h"
#include "objstore/obj_error_text.h"

char* obj_err_get_error_text(int code, char* out) { return obj_error_text(code, out); }

int _qe_ld_55(void) {
  const obj_request* request = obj_request_block();
  return request != nullptr ? request->result : OBJ_R_NOT_STARTED;
}

int _qe_ld_54(void) {
  const obj_request* request = obj_request_block();
  return request != nullptr ? request->engine_result : 0;
}

char* _qe_ld_39(char* out) { return obj_err_get_error_text(_qe_ld_55(), out); }

const char* objdb_version(void) { return OBJDB_VERSION_TEXT; }
