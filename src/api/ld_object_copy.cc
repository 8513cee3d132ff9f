// The object copy between object files, `_qe_ld_38`: finds an object in a source object file or
// one of its parents and writes every value it has there into an object of a target object file
// under a new name, attribute by attribute.
//
// The object file where the object was found is the source for the rest: its attribute names
// and each value are read there and, as every search over parents does, in its parents. A
// failing step shows one message through the support library's m_printf, naming the step
// (LOBJ44 the attribute names, LOBJ46 a write to the target, LOBJ466 a value read) and the result
// code; a missing object and an object without attributes end silently. Attributes copied before
// a failure stay in the target. The type text is not copied: the new object is created with an
// empty one, and an existing target object keeps its own.
#include <cstring>

#include "api/ld_args.h"
#include "api/ld_parents.h"
#include "frame/obj_request_block.h"
#include "objdb/objdb.h"
#include "objstore/obj_codes.h"
#include "objstore/objfile_desc.h"
#include "qelista.h"
#include "util32.h"

namespace {

constexpr char MESSAGE_NAMES[] = "An error occurred in processing an object file LOBJ44-%d";
constexpr char MESSAGE_WRITE[] = "An error occurred in processing an object file LOBJ46-%d";
constexpr char MESSAGE_READ[] = "An error occurred in processing an object file LOBJ466-%d";

// The arguments, kept apart from the request and from found_objfile, which the calls below
// overwrite.
struct copy_args {
  char object[OBJ_NAME_BYTES];
  char target[OBJFILE_PATH_BYTES];
  char new_object[OBJ_NAME_BYTES];
  char path[LD_FOUND_OBJFILE_BYTES];  // where the object was found
};

// The two 6144-byte blocks of the copy: the attribute names still to copy, and one name.
struct copy_blocks {
  char* names;
  char* name;
  int32_t names_handle;
  int32_t name_handle;
};

bool keep(char* field, size_t size, const char* text) {
  return ld_set_text(field, size, text != nullptr ? text : "");
}

void release(copy_blocks& blocks) {
  if (blocks.names_handle != 0) qe_ffree(blocks.names_handle);
  if (blocks.name_handle != 0) qe_ffree(blocks.name_handle);
}

// Copies each attribute of the list in blocks.names: 1 when the list is used up, 0 after a
// failed read or write (its message shown).
int copy_attributes(obj_request* request, const copy_args& args, copy_blocks& blocks) {
  while (list_pop_first_n(blocks.names, blocks.name, OBJ_TEXT_BYTES) == QELISTA_DONE) {
    _qe_ld_42(args.path, args.object, blocks.name);
    if (request->result == OBJ_R_NO_ATTRIBUTE) continue;  // no value anywhere
    if (request->result != OBJ_OK) {
      m_printf(MESSAGE_READ, request->result);
      return 0;
    }
    if (!_qe_ld_43(args.target, args.new_object, blocks.name)) {
      m_printf(MESSAGE_WRITE, request->result);
      return 0;
    }
  }
  return 1;
}

}  // namespace

int _qe_ld_38(const char* source_objfile, const char* object, const char* target_objfile,
              const char* new_object) {
  obj_request* request = obj_request_block();
  if (request == nullptr) return 0;
  copy_args args;
  if (!keep(args.object, sizeof args.object, object) ||
      !keep(args.target, sizeof args.target, target_objfile) ||
      !keep(args.new_object, sizeof args.new_object, new_object)) {
    request->result = OBJ_R_TOO_LONG;
    return 0;
  }
  request->inherit_mode = OBJ_NO_INHERIT;
  if (!_qe_ld_27(source_objfile, args.object)) return 0;
  std::memcpy(args.path, found_objfile, std::strlen(found_objfile) + 1);
  // The new object may exist already; its values are then added to.
  _qe_ld_20(args.target, args.new_object, "");

  copy_blocks blocks = {nullptr, nullptr, 0, 0};
  blocks.names = static_cast<char*>(qe_falloc(OBJ_TEXT_BYTES, &blocks.names_handle));
  blocks.name = static_cast<char*>(qe_falloc(OBJ_TEXT_BYTES, &blocks.name_handle));
  if (blocks.names == nullptr || blocks.name == nullptr) {
    release(blocks);
    request->result = OBJ_R_TOO_LONG;
    return 0;
  }
  int ok = 0;
  if (_qe_ld_6(args.path, args.object, blocks.names, OBJ_TEXT_BYTES)) {
    ok = copy_attributes(request, args, blocks);
  } else if (request->result != OBJ_R_NO_ATTRIBUTE && request->result != OBJ_R_NO_OBJECT) {
    m_printf(MESSAGE_NAMES, request->result);
  }
  release(blocks);
  return ok;
}
