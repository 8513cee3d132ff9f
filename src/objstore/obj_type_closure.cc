// Op 27: the breadth-first type closure, built in value itself. value is walked element by
// element by offset while the type texts of the objects met are appended behind the walk
// without duplicates, so the list is at once the queue of names still to visit and the result.
#include "objstore/obj_type_closure.h"

#include <cstring>

#include "objstore/obj_codes.h"
#include "objstore/obj_enumerate.h"
#include "objstore/obj_lookup.h"
#include "objstore/obj_record_format.h"
#include "qelista.h"

namespace {

// Appends the elements of the type text of the object in object_rec that value does not hold
// yet: 0, or OBJ_R_TOO_LONG (value left empty) when they do not fit.
int add_types(obj_request* request) {
  const char* type = obj_record_type(request->object_rec);
  if (type[0] == '\0') return OBJ_OK;
  if (list_append_without_duplicates_n(request->value, type, OBJ_TEXT_BYTES)) return OBJ_OK;
  request->value[0] = '\0';
  return OBJ_R_TOO_LONG;
}

}  // namespace

int obj_op_type_closure(obj_request* request) {
  request->value[0] = '\0';
  if (!obj_field_ends(request->object_name, OBJ_NAME_BYTES)) return OBJ_R_TOO_LONG;
  if (obj_find_object(request, request->object_name) != OBJ_OK) return OBJ_R_NO_OBJECT;
  int rc = add_types(request);
  if (rc != OBJ_OK) return rc;
  if (request->value[0] == '\0') return OBJ_R_NO_ATTRIBUTE;

  char name[OBJ_NAME_BYTES];
  size_t at = 0;  // start of the element being visited
  while (request->value[at] != '\0') {
    const size_t len = std::strcspn(request->value + at, "\n");
    if (len <= static_cast<size_t>(OBJ_NAME_MAX)) {  // a longer element names no object
      std::memcpy(name, request->value + at, len);
      name[len] = '\0';
      if (obj_find_object(request, name) == OBJ_OK) {
        rc = add_types(request);
        if (rc != OBJ_OK) return rc;
      } else if (obj_lookup_broke(request)) {
        request->value[0] = '\0';  // the types behind this name are not known
        return OBJ_R_WALK;
      }
    }
    at += len;
    if (request->value[at] == '\n') ++at;
  }
  return OBJ_OK;
}
