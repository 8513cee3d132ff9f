// The core `_qe_ld_` family: each export fills the request block with its arguments, names one
// operation and runs it through obj_call on the object file named by its first argument (which
// opens that object file for writing on first use). Every export returns 1 when the operation
// ran with result 0, else 0; out texts reach the caller's buffer only on success. Before library
// start every export returns 0.
#include <cstring>

#include "api/ld_args.h"
#include "frame/obj_dispatch.h"
#include "frame/obj_request_block.h"
#include "objdb/objdb.h"
#include "qelista.h"

namespace {

// The kind of a text value: a text that starts with a newline is a text; otherwise one of more
// than one element is a list. A null text stands for the value the previous call left.
char kind_of_text(const char* text) {
  if (text == nullptr) {
    const obj_request* request = obj_request_block();
    if (request == nullptr) return OBJ_KIND_TEXT;
    text = request->value;
  }
  if (text[0] == '\n') return OBJ_KIND_TEXT;
  return list_is(text) ? OBJ_KIND_LIST : OBJ_KIND_TEXT;
}

// Runs op with object (and attribute) set.
int run_names(const char* objfile, const char* object, const char* attribute, int32_t op) {
  obj_request* request = obj_request_block();
  if (request == nullptr || !ld_set_names(request, object, attribute)) return 0;
  return ld_run(request, objfile, op);
}

// Runs op with object, attribute and a number value.
int run_number(const char* objfile, const char* object, const char* attribute, double number,
               int32_t op) {
  obj_request* request = obj_request_block();
  if (request == nullptr || !ld_set_names(request, object, attribute)) return 0;
  request->value_type = OBJ_KIND_NUMBER;
  request->number_value = number;
  return ld_run(request, objfile, op);
}

// Runs op with object, attribute and a text value of the given kind (0: leave value_type).
int run_text(const char* objfile, const char* object, const char* attribute, const char* text,
             char kind, int32_t op) {
  obj_request* request = obj_request_block();
  if (request == nullptr || !ld_set_names_value(request, object, attribute, text)) return 0;
  if (kind != 0) request->value_type = kind;
  return ld_run(request, objfile, op);
}

// Runs op (10 or 11, 27) on object and, on success, copies field into out.
int run_name_out(const char* objfile, const char* object, char* out, int32_t op,
                 bool value_field) {
  obj_request* request = obj_request_block();
  if (request == nullptr || !run_names(objfile, object, nullptr, op)) return 0;
  if (value_field) {
    ld_copy_out(out, request->value, sizeof request->value);
  } else {
    ld_copy_out(out, request->attribute_name, sizeof request->attribute_name);
  }
  return 1;
}

}  // namespace

// ---- Objects and attributes ---------------------------------------------------------------

int _qe_ld_20(const char* objfile, const char* object, const char* type_text) {
  return run_names(objfile, object, type_text, OBJ_OP_CREATE_OBJECT);
}

int _qe_ld_25(const char* objfile, const char* object) {
  return run_names(objfile, object, nullptr, OBJ_OP_DELETE_OBJECT);
}

int _qe_ld_21(const char* objfile, const char* object, const char* attribute) {
  return run_names(objfile, object, attribute, OBJ_OP_ADD_ATTRIBUTE);
}

int _qe_ld_24(const char* objfile, const char* object, const char* attribute) {
  return run_names(objfile, object, attribute, OBJ_OP_DELETE_ATTRIBUTE);
}

int _qe_ld_23(const char* objfile, const char* object, const char* attribute, const char* text) {
  return run_text(objfile, object, attribute, text, 0, OBJ_OP_EMPTY_VALUE);
}

int _qe_ld_12(const char* objfile, const char* object, const char* attribute, double number) {
  return run_number(objfile, object, attribute, number, OBJ_OP_ADD_VALUE);
}

int _qe_ld_16(const char* objfile, const char* object, const char* attribute, double number) {
  return run_number(objfile, object, attribute, number, OBJ_OP_SET_VALUE);
}

int _qe_ld_13(const char* objfile, const char* object, const char* attribute, const char* text) {
  char kind = kind_of_text(text);
  int32_t op = kind == OBJ_KIND_LIST ? OBJ_OP_SET_VALUE : OBJ_OP_ADD_VALUE;
  return run_text(objfile, object, attribute, text, kind, op);
}

int _qe_ld_17(const char* objfile, const char* object, const char* attribute, const char* text) {
  return run_text(objfile, object, attribute, text, kind_of_text(text), OBJ_OP_SET_VALUE);
}

int _qe_ld_14(const char* objfile, const char* object, const char* attribute, const char* list) {
  return run_text(objfile, object, attribute, list, OBJ_KIND_LIST, OBJ_OP_ADD_VALUE);
}

int _qe_ld_18(const char* objfile, const char* object, const char* attribute, const char* list) {
  return run_text(objfile, object, attribute, list, OBJ_KIND_LIST, OBJ_OP_SET_VALUE);
}

namespace {
int run_typed(const char* objfile, const char* object, const char* attribute, const char* text,
              const double* number, const char* kind, int32_t op) {
  obj_request* request = obj_request_block();
  if (request == nullptr || !ld_set_names_value(request, object, attribute, text)) return 0;
  if (number != nullptr) request->number_value = *number;
  if (kind != nullptr) request->value_type = kind[0];
  return ld_run(request, objfile, op);
}
}  // namespace

int _qe_ld_15(const char* objfile, const char* object, const char* attribute, const char* text,
              const double* number, const char* kind) {
  return run_typed(objfile, object, attribute, text, number, kind, OBJ_OP_ADD_VALUE);
}

int _qe_ld_19(const char* objfile, const char* object, const char* attribute, const char* text,
              const double* number, const char* kind) {
  return run_typed(objfile, object, attribute, text, number, kind, OBJ_OP_SET_VALUE);
}

int _qe_ld_43(const char* objfile, const char* object, const char* attribute) {
  return run_names(objfile, object, attribute, OBJ_OP_ADD_VALUE);
}

// ---- Enumeration --------------------------------------------------------------------------

int _qe_ld_28(const char* objfile, const char* object, char* out) {
  return run_name_out(objfile, object, out, OBJ_OP_FIRST_ATTRIBUTE, false);
}

int _qe_ld_29(const char* objfile, const char* object, char* out) {
  return run_name_out(objfile, object, out, OBJ_OP_NEXT_ATTRIBUTE, false);
}

int _qe_ld_46(const char* objfile, const char* object) {
  return run_names(objfile, object, nullptr, OBJ_OP_FIRST_ATTRIBUTE);
}

int _qe_ld_47(const char* objfile, const char* object) {
  return run_names(objfile, object, nullptr, OBJ_OP_NEXT_ATTRIBUTE);
}

int _qe_ld_7(const char* objfile, const char* object, char* out) {
  return run_name_out(objfile, object, out, OBJ_OP_TYPE_CLOSURE, true);
}
