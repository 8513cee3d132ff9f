// The list unloaders: lo_unload_list2 replaces an object by one whose attributes are the names
// of a list2 list, each with the empty text; lo_unload_list2_all does the same with the values
// of a parallel list. Both stop at the first step that fails, show its message and return 0;
// the attributes stored until then stay stored.
#include <cstdint>

#include "api/lo_report.h"
#include "api/lo_unload.h"
#include "objdb/objdb.h"
#include "qelista.h"
#include "util32.h"

bool lo_recreate_object(const char* objfile, const char* object) {
  _qe_ld_25(objfile, object);  // the object need not exist
  return _qe_ld_20(objfile, object, "") == 1;
}

bool lo_store_value(const char* objfile, const char* object, const char* name,
                    const char* value) {
  if (str_no_value(value)) return _qe_ld_13(objfile, object, name, "") == 1;
  double number = 0;
  if (convert_todouble(value, &number) == UTIL32_OK) {
    return _qe_ld_12(objfile, object, name, number) == 1;
  }
  return _qe_ld_13(objfile, object, name, value) == 1;
}

int lo_unload_list2(const char* objfile, const char* object, int32_t names) {
  // A null name would leave the request's field as the last call left it, and a bad handle would
  // look like an empty list: either would empty the wrong object or the right one for nothing.
  if (objfile == nullptr || object == nullptr || list2_length(names) < 0) return 0;
  if (!lo_recreate_object(objfile, object)) {
    lo_report_obj_error(LO_OBJECT_NOT_CREATED, objfile, object, "", "", _qe_ld_55());
    return 0;
  }
  const char* name = nullptr;
  for (int32_t i = 0; (name = list2_get_item(names, i, nullptr)) != nullptr; ++i) {
    if (_qe_ld_21(objfile, object, name) != 1) {
      lo_report_obj_error(LO_ATTRIBUTE_NOT_ADDED, objfile, object, name, "", _qe_ld_55());
      return 0;
    }
  }
  return 1;
}

int lo_unload_list2_all(const char* objfile, const char* object, int32_t names,
                        int32_t values) {
  // Every name needs its value: a values list that is shorter (or no list) is refused before the
  // object is touched.
  if (objfile == nullptr || object == nullptr) return 0;
  int32_t name_count = list2_length(names);
  if (name_count < 0 || list2_length(values) < name_count) return 0;
  if (!lo_recreate_object(objfile, object)) {
    lo_report_obj_error(LO_ALL_OBJECT_NOT_CREATED, objfile, object, "", "", _qe_ld_55());
    return 0;
  }
  const char* name = nullptr;
  for (int32_t i = 0; (name = list2_get_item(names, i, nullptr)) != nullptr; ++i) {
    if (!lo_store_value(objfile, object, name, list2_get_item(values, i, nullptr))) {
      lo_report_obj_error(LO_VALUE_NOT_STORED, objfile, object, name, "", _qe_ld_55());
      return 0;
    }
  }
  return 1;
}
