// The call of a function that an attribute names, `_qe_ld_30`: the attribute's text value, read
// over parents and along type chains, is a list string whose first element names a shared
// library and whose second names a function in it; the function is called with the 768-byte
// parameter record (object-file, object and attribute name) and its int result is the call's.
//
// The library is loaded by the support library's QeDllGetFunction with the platform's normal
// library search: a path, or a name the dynamic loader finds. The code it runs is whatever that
// library holds, so an object file that names libraries is code its host trusts. The library is
// released again after the call.
#include <cstddef>
#include <cstring>

#include "api/ld_args.h"
#include "frame/obj_request_block.h"
#include "objdb/objdb.h"
#include "objstore/obj_codes.h"
#include "qelista.h"
#include "util32.h"

static_assert(sizeof(ld_call_record) == 768, "the parameter record is 768 bytes");
static_assert(offsetof(ld_call_record, objfile) == 0);
static_assert(offsetof(ld_call_record, object) == 512);
static_assert(offsetof(ld_call_record, attribute) == 640);
static_assert(sizeof(ld_call_record::objfile) == LD_CALL_OBJFILE_BYTES);
static_assert(sizeof(ld_call_record::object) == LD_CALL_OBJECT_BYTES);
static_assert(sizeof(ld_call_record::attribute) == LD_CALL_ATTRIBUTE_BYTES);

namespace {

constexpr int CALL_VALUE_BYTES = 1024;  // the value naming library and function
constexpr int CALL_NAME_BYTES = 512;    // the library name, and the function name

constexpr char CALL_MODE[] = "inherit";  // the value is read along type chains

// Fills the record, each field zero beyond its text (a null argument is the empty text): false
// when one does not fit its field.
bool fill_record(ld_call_record* record, const char* objfile, const char* object,
                 const char* attribute) {
  std::memset(record, 0, sizeof *record);
  return ld_set_text(record->objfile, sizeof record->objfile, objfile != nullptr ? objfile : "") &&
         ld_set_text(record->object, sizeof record->object, object != nullptr ? object : "") &&
         ld_set_text(record->attribute, sizeof record->attribute,
                     attribute != nullptr ? attribute : "");
}

// Takes library and function name from the front of value (either empty when missing): false
// when a name does not fit its 512 bytes.
bool split_names(char* value, char* library, char* function) {
  library[0] = '\0';
  function[0] = '\0';
  if (value[0] == '\0') return true;
  if (list_pop_first_n(value, library, CALL_NAME_BYTES) != QELISTA_DONE) return false;
  if (value[0] == '\0') return true;
  return list_pop_first_n(value, function, CALL_NAME_BYTES) == QELISTA_DONE;
}

}  // namespace

int _qe_ld_30(const char* objfile, const char* object, const char* attribute) {
  obj_request* request = obj_request_block();
  if (request == nullptr) return 0;
  ld_call_record record;
  if (!fill_record(&record, objfile, object, attribute)) {
    request->result = OBJ_R_TOO_LONG;
    return 0;
  }
  // The read may give up to 6143 characters; a value longer than its 1023 is refused.
  char value[OBJ_TEXT_BYTES];
  if (!_qe_ld_10(record.objfile, record.object, record.attribute, value, CALL_MODE)) return 0;
  char library[CALL_NAME_BYTES];
  char function[CALL_NAME_BYTES];
  if (std::strlen(value) >= static_cast<size_t>(CALL_VALUE_BYTES) ||
      !split_names(value, library, function)) {
    request->result = OBJ_R_TOO_LONG;
    return 0;
  }
  int32_t handle = 0;
  util32_dll_function called = QeDllGetFunction(library, function, &handle);
  if (called == nullptr) return -1;
  int result = called(&record);
  if (handle != 0) QeDllFree(handle);
  return result;
}
