// The list loaders: the attribute names of one object into a new list2 list (in the order the
// attributes were written, or sorted), names and values into two parallel lists, and the trim
// that drops the pairs without value from such lists. The object is looked for in the object
// file named and then in its parents; the names and values are read from the object file where
// it was found. A loader stops at the first step that fails, shows its message and returns 0;
// a list it made but cannot hand out is deleted.
#include <cstdint>
#include <cstring>

#include "api/ld_args.h"
#include "api/ld_parents.h"
#include "api/lo_report.h"
#include "frame/obj_request_block.h"
#include "objdb/objdb.h"
#include "objstore/obj_codes.h"
#include "qelista.h"
#include "util32.h"

namespace {

// How a names loader adds each name, and the step codes of its messages.
struct names_loader {
  int (*add)(int32_t list, const char* text, int32_t reserved);
  bool reverse_at_end;  // the attributes come newest first; reversed they are in written order
  const char* first_name_failed;
  const char* first_name_not_added;
  const char* next_name_not_added;
  const char* next_name_failed;
};

// In the order the attributes were written: appended, then reversed.
const names_loader written_order = {list2_append_to_end, true, LO_FIRST_NAME_FAILED,
                                    LO_FIRST_NAME_NOT_ADDED, LO_NEXT_NAME_NOT_ADDED,
                                    LO_NEXT_NAME_FAILED};
// In ascending order: each name added in its place.
const names_loader sorted_order = {list2_add_sorted, false, LO_SORTED_FIRST_NAME_FAILED,
                                   LO_SORTED_FIRST_NAME_NOT_ADDED, LO_SORTED_NEXT_NAME_NOT_ADDED,
                                   LO_SORTED_NEXT_NAME_FAILED};

// Finds object in objfile or a parent and copies the name of the object file where it was found
// into path (LD_FOUND_OBJFILE_BYTES bytes): false, without a message, when it is nowhere.
bool find_object(const char* objfile, const char* object, char* path) {
  if (objfile == nullptr || object == nullptr || _qe_ld_27(objfile, object) != 1) return false;
  std::memcpy(path, found_objfile, std::strlen(found_objfile) + 1);
  return true;
}

// Walks the attribute names of object in path into list: true when every name was added.
bool add_names(const names_loader& loader, int32_t list, const char* path, const char* object) {
  const obj_request* request = obj_request_block();
  _qe_ld_46(path, object);
  int32_t result = _qe_ld_55();
  if (result == OBJ_R_NO_ATTRIBUTE || result == OBJ_R_NO_OBJECT) return true;
  if (result != OBJ_OK) {
    lo_report_obj_error(loader.first_name_failed, path, object, "", "", result);
    return false;
  }
  if (!loader.add(list, request->attribute_name, 0)) {
    lo_report_list_error(loader.first_name_not_added, request->attribute_name, "");
    return false;
  }
  for (;;) {
    _qe_ld_47(path, object);
    result = _qe_ld_55();
    if (result == OBJ_R_NO_ATTRIBUTE) break;
    if (result != OBJ_OK) {
      lo_report_obj_error(loader.next_name_failed, path, object, "", "", result);
      return false;
    }
    if (!loader.add(list, request->attribute_name, 0)) {
      lo_report_list_error(loader.next_name_not_added, request->attribute_name, "");
      return false;
    }
  }
  return !loader.reverse_at_end || list2_reverse(list);
}

int32_t load_names(const names_loader& loader, const char* objfile, const char* object) {
  char path[LD_FOUND_OBJFILE_BYTES];
  if (!find_object(objfile, object, path)) return 0;
  int32_t list = list2_create();
  if (list == 0) return 0;
  if (!add_names(loader, list, path, object)) {
    list2_delete(list);
    return 0;
  }
  return list;
}

// The value that the last read left in the request, as the text a values list holds: texts and
// lists as they are, numbers written as text into number_text.
const char* value_as_text(const obj_request* request, char* number_text) {
  if (request->value_type == OBJ_KIND_TEXT || request->value_type == OBJ_KIND_LIST) {
    return request->value;
  }
  uint64_t bits = 0;
  std::memcpy(&bits, &request->number_value, sizeof bits);
  compiler_float_to_string(static_cast<uint32_t>(bits), static_cast<uint32_t>(bits >> 32),
                           number_text);
  return number_text;
}

}  // namespace

int32_t lo_load_list2(const char* objfile, const char* object) {
  return load_names(written_order, objfile, object);
}

int32_t lo_load_list2_sorted(const char* objfile, const char* object) {
  return load_names(sorted_order, objfile, object);
}

int lo_load_list2_all_aux(const char* objfile, const char* object, int32_t* names,
                          int32_t* values, int sorted) {
  if (names == nullptr || values == nullptr) return 0;
  *names = sorted ? lo_load_list2_sorted(objfile, object) : lo_load_list2(objfile, object);
  *values = list2_create();
  if (*names == 0) {
    lo_report_obj_error(LO_NAMES_NOT_LOADED, objfile, object, "", "", _qe_ld_55());
    return 0;
  }
  if (*values == 0) return 0;
  char path[LD_FOUND_OBJFILE_BYTES];  // the object file where the names loader found the object
  std::memcpy(path, found_objfile, std::strlen(found_objfile) + 1);
  obj_request* request = obj_request_block();
  const int32_t count = list2_length(*names);
  for (int32_t i = 0; i < count; ++i) {
    const char* name = list2_get_item(*names, i, nullptr);
    if (name == nullptr) return 0;
    request->inherit_mode = OBJ_NO_INHERIT;
    _qe_ld_42(path, object, name);
    const int32_t result = _qe_ld_55();
    if (result != OBJ_OK) {
      lo_report_obj_error(LO_VALUE_READ_FAILED, path, object, name, "", result);
      return 0;
    }
    char number_text[UTIL32_FLOAT_TEXT_SIZE];
    const char* text = value_as_text(request, number_text);
    if (!list2_append_to_end(*values, text, 0)) {
      lo_report_list_error(LO_VALUE_NOT_ADDED, text, "");
      return 0;
    }
  }
  return 1;
}

int lo_load_list2_all(const char* objfile, const char* object, int32_t* names,
                      int32_t* values) {
  return lo_load_list2_all_aux(objfile, object, names, values, 0);
}

int lo_load_list2_all_sorted(const char* objfile, const char* object, int32_t* names,
                             int32_t* values) {
  return lo_load_list2_all_aux(objfile, object, names, values, 1);
}

void lo_load_list2_trim(int32_t* names, int32_t* values) {
  if (names == nullptr || values == nullptr) return;
  // Pairs are removed from the lists passed in while copies of them are walked by index.
  const int32_t names_copy = list2_copy(*names);
  const int32_t values_copy = list2_copy(*values);
  if (names_copy != 0 && values_copy != 0) {
    char name[OBJ_TEXT_BYTES];
    const char* item = nullptr;
    const char* value = nullptr;
    for (int32_t i = 0; (item = list2_get_item(names_copy, i, nullptr)) != nullptr &&
                        (value = list2_get_item(values_copy, i, nullptr)) != nullptr;
         ++i) {
      // A name too long for the text is kept rather than looked up by a cut copy of it.
      if (str_no_value(value) && ld_set_text(name, sizeof name, item)) {
        list2_delete_slot(*names, *values, name);
      }
    }
  }
  if (names_copy != 0) list2_delete(names_copy);
  if (values_copy != 0) list2_delete(values_copy);
}
