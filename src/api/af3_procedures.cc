// The attribute procedures of the `_qe_af3_` family: counting the attributes of an object, finding
// the first attribute whose value holds an element, and removing an element from an attribute's
// list value. They work in fixed texts of their own (af3_limits.h): a name, value or element that
// would not fit is refused before anything is changed.
#include <cstring>

#include "api/af3_limits.h"
#include "objdb/objdb.h"
#include "objstore/obj_codes.h"
#include "util32.h"

namespace {

// One collected attribute name; each is a block of its own from the support library.
struct name_node {
  name_node* next;
  int32_t handle;
  char name[AF3_FIND_NAME_BYTES];
};

void release(name_node* first) {
  while (first != nullptr) {
    name_node* next = first->next;
    qe_ffree(first->handle);
    first = next;
  }
}

// Collects the attribute names of object in objfile, in the order of `_qe_af3_7` and
// `_qe_af3_8`, into a list at *first (null when the object has none or `_qe_af3_7` fails).
// The names are collected before any value is read, since a read moves the position that the
// next-name step goes on from. OBJ_R_TOO_LONG when a name does not fit its text or no block can
// be had; the names collected so far are at *first either way.
int collect_names(const char* objfile, const char* object, name_node** first) {
  *first = nullptr;
  name_node** tail = first;
  char name[AF3_READ_BYTES];
  int code = _qe_af3_7(objfile, object, name);
  while (code == OBJ_OK) {
    if (!af3_fits(name, AF3_FIND_NAME_BYTES)) return OBJ_R_TOO_LONG;
    int32_t handle = 0;
    auto* node = static_cast<name_node*>(qe_falloc(sizeof(name_node), &handle));
    if (node == nullptr) return OBJ_R_TOO_LONG;
    node->next = nullptr;
    node->handle = handle;
    std::memcpy(node->name, name, std::strlen(name) + 1);
    *tail = node;
    tail = &node->next;
    code = _qe_af3_8(objfile, object, name);
  }
  return OBJ_OK;
}

}  // namespace

int _qe_af3_31(const char* objfile, const char* object) {
  char name[AF3_READ_BYTES];
  int count = 0;
  int code = _qe_af3_7(objfile, object, name);
  while (code == OBJ_OK) {
    if (!af3_fits(name, AF3_COUNT_NAME_BYTES)) return -1;
    ++count;
    code = _qe_af3_8(objfile, object, name);
  }
  return count;
}

int _qe_af3_29(const char* objfile, const char* object, const char* element, char* out) {
  if (out != nullptr) out[0] = '\0';
  if (element == nullptr || !af3_fits(element, AF3_FIND_VALUE_BYTES)) return OBJ_R_TOO_LONG;
  name_node* names = nullptr;
  int code = collect_names(objfile, object, &names);
  char value[AF3_READ_BYTES];
  double number = 0.0;
  for (const name_node* node = names; code == OBJ_OK && node != nullptr; node = node->next) {
    _qe_af3_9(objfile, object, node->name, value, &number, 1);
    if (!af3_fits(value, AF3_FIND_VALUE_BYTES)) {
      code = OBJ_R_TOO_LONG;
    } else if (_qe_af3_33(value, element) == 1) {
      if (out != nullptr) std::memcpy(out, node->name, std::strlen(node->name) + 1);
      break;
    }
  }
  release(names);
  return code;
}

int _qe_af3_30(const char* objfile, const char* object, const char* attribute,
               const char* element) {
  if (attribute == nullptr || attribute[0] == '\0') return OBJDB_AF3_NO_ATTRIBUTE_NAME;
  if (element == nullptr || !af3_fits(element, AF3_REMOVE_ELEMENT_BYTES)) return OBJ_R_TOO_LONG;
  char value[AF3_READ_BYTES];
  double number = 0.0;
  const int read = _qe_af3_9(objfile, object, attribute, value, &number, 1);
  // Without a value there is nothing to shorten; going on would delete what a failed read
  // could not see.
  if (read != OBJDB_AF3_TEXT && read != OBJDB_AF3_LIST && read != OBJDB_AF3_NUMBER) return read;
  // The value is shortened in place as `_qe_af3_27` does it; its text of AF3_READ_BYTES has room
  // for the newline that a value without the element gains.
  if (!af3_fits(value, AF3_REMOVE_VALUE_BYTES) || _qe_af3_27(value, element) != OBJ_OK ||
      !af3_fits(value, AF3_REMOVE_VALUE_BYTES))
    return OBJ_R_TOO_LONG;
  // The value may have come from a parent: objfile itself then has no attribute to delete.
  const int deleted = _qe_af3_15(objfile, object, attribute);
  if (deleted != OBJ_OK && deleted != OBJ_R_NO_ATTRIBUTE) return deleted;
  return _qe_af3_18(objfile, object, attribute, "x", value, number);
}
