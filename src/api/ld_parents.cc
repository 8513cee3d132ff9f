// The parent registry and the searches over parents that are not value reads: the exports that
// register, remove and look up the parents of an object file, the object test and the attribute
// names over parents, and the walk over the registered parents that every search shares.
//
// A registered parents list is a list string of object-file names. It is refused at
// registration, not cut, when it does not fit the walk's 2560-byte copy or when one of its names
// does not fit found_objfile, so that every search walks the whole list as registered.
#include "api/ld_parents.h"

#include <cstring>

#include "api/ld_args.h"
#include "frame/obj_dispatch.h"
#include "frame/obj_request_block.h"
#include "frame/objfile_table.h"
#include "objdb/objdb.h"
#include "objstore/obj_codes.h"
#include "qelista.h"
#include "util32.h"

char found_objfile[LD_FOUND_OBJFILE_BYTES];

namespace {

// The parents still to be tried by the running search, consumed from the front.
char parent_work[LD_PARENT_WORK_BYTES];

// True when every name of the list string parents fits found_objfile.
bool names_fit_found_objfile(const char* parents) {
  char work[LD_PARENT_WORK_BYTES];
  char name[LD_FOUND_OBJFILE_BYTES];
  std::memcpy(work, parents, std::strlen(parents) + 1);
  while (work[0] != '\0') {
    if (list_pop_first_n(work, name, sizeof name) != QELISTA_DONE) return false;
  }
  return true;
}

// Stores result when the library is started.
void note_result(int32_t result) {
  obj_request* request = obj_request_block();
  if (request != nullptr) request->result = result;
}

}  // namespace

obj_request* ld_search_begin(const char* objfile) {
  obj_request* request = obj_request_block();
  if (request == nullptr) return nullptr;
  if (objfile == nullptr) objfile = "";
  size_t length = std::strlen(objfile);
  if (length >= sizeof found_objfile) {
    found_objfile[0] = '\0';
    request->result = OBJ_R_TOO_LONG;
    return nullptr;
  }
  std::memmove(found_objfile, objfile, length + 1);
  return request;
}

bool ld_parents_start(const char* objfile) {
  parent_work[0] = '\0';
  const char* parents = _qe_ld_49(objfile);
  if (parents == nullptr) return false;
  if (!ld_set_text(parent_work, sizeof parent_work, parents)) {
    note_result(OBJ_R_TOO_LONG);
    return false;
  }
  return parent_work[0] != '\0';
}

bool ld_parents_left() { return parent_work[0] != '\0'; }

bool ld_parents_next() {
  if (parent_work[0] == '\0') return false;
  if (list_pop_first_n(parent_work, found_objfile, sizeof found_objfile) == QELISTA_DONE) {
    return true;
  }
  parent_work[0] = '\0';
  note_result(OBJ_R_TOO_LONG);
  return false;
}

// ---- The parent registry ------------------------------------------------------------------

int _qe_ld_40(const char* objfile, const char* parents) {
  if (parents == nullptr || parents[0] == '\0') return 0;
  if (std::strlen(parents) >= static_cast<size_t>(LD_PARENT_WORK_BYTES) ||
      !names_fit_found_objfile(parents)) {
    note_result(OBJ_R_TOO_LONG);
    return 0;
  }
  return list2_add_slot_value(parent_registry_keys, parent_registry_values, objfile, parents, 0) !=
                 QELISTA_FAILED
             ? 1
             : 0;
}

int _qe_ld_41(const char* objfile) {
  return list2_delete_slot(parent_registry_keys, parent_registry_values, objfile) !=
                 QELISTA_FAILED
             ? 1
             : 0;
}

const char* _qe_ld_49(const char* objfile) {
  const char* parents = nullptr;
  list2_get_slot_value(parent_registry_keys, parent_registry_values, objfile, &parents);
  return parents;
}

// ---- Searches over parents ----------------------------------------------------------------

int _qe_ld_27(const char* objfile, const char* object) {
  obj_request* request = ld_search_begin(objfile);
  if (request == nullptr || !ld_set_names(request, object, nullptr)) return 0;
  if (ld_run(request, found_objfile, OBJ_OP_TEST_OBJECT)) return 1;
  if (!ld_parents_start(found_objfile)) return 0;
  while (ld_parents_next()) {
    ld_set_names(request, object, nullptr);
    if (ld_run(request, found_objfile, OBJ_OP_TEST_OBJECT)) return 1;
  }
  return 0;
}

namespace {

// One try of the attribute names of object in found_objfile into the block at list.
int try_attribute_names(obj_request* request, const char* object, char* list, int32_t size) {
  ld_set_names(request, object, nullptr);
  list[0] = '\0';
  request->list_out = list;
  request->list_out_size = size;
  return ld_run(request, found_objfile, OBJ_OP_LIST_ATTRIBUTES);
}

}  // namespace

int _qe_ld_6(const char* objfile, const char* object, char* out, int size) {
  obj_request* request = ld_search_begin(objfile);
  if (request == nullptr) return 0;
  if (out != nullptr && size > 0) out[0] = '\0';
  int32_t handle = 0;
  char* list = static_cast<char*>(qe_falloc(size, &handle));
  if (list == nullptr || out == nullptr) {
    request->result = OBJ_R_TOO_LONG;
    if (handle != 0) qe_ffree(handle);
    return 0;
  }
  int ok = 0;
  if (ld_set_names(request, object, nullptr)) {
    ok = try_attribute_names(request, object, list, size);
    if (!ok && ld_parents_start(found_objfile)) {
      while (!ok && ld_parents_next()) ok = try_attribute_names(request, object, list, size);
    }
  }
  if (ok) ld_copy_out(out, list, static_cast<size_t>(size));
  request->list_out = nullptr;
  request->list_out_size = 0;
  qe_ffree(handle);
  return ok;
}
