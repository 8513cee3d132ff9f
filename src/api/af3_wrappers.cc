// The wrappers of the `_qe_af3_` family: each runs one `_qe_ld_` call and, instead of a success
// flag, returns 0 when it succeeded and otherwise the result code it left (the code `_qe_ld_55`
// gives; 13 before library start). `_qe_af3_32` alone answers with a flag.
#include "api/af3_limits.h"
#include "objdb/objdb.h"
#include "objstore/obj_codes.h"

namespace {

// The code of a call that returned ok: 0 when it succeeded, else the result code it left. A
// call can succeed without running an operation (closing an object file that is not open,
// creating one that is), which leaves the code of an earlier call in place: that code is not
// this call's.
int outcome(int ok) { return ok ? OBJ_OK : _qe_ld_55(); }

void clear(char* out) {
  if (out != nullptr) out[0] = '\0';
}

}  // namespace

int _qe_af3_1(const char* text_file, const char* objfile) {
  const int ok = _qe_ld_50(objfile, text_file);
  // A text file that is missing fails the import before it runs, with the code left as it was.
  if (!ok && _qe_ld_55() == OBJ_OK) return OBJ_R_TEXT_OPEN;
  return outcome(ok);
}

int _qe_af3_20(const char* text_file, const char* objfile) {
  return outcome(_qe_ld_51(objfile, text_file, ""));
}

int _qe_af3_11(const char* objfile) { return outcome(_qe_ld_22(objfile)); }

int _qe_af3_2(const char* objfile) { return outcome(_qe_ld_32(objfile)); }

int _qe_af3_3(const char* objfile) { return outcome(_qe_ld_31(objfile)); }

int _qe_af3_4(const char* objfile) { return outcome(_qe_ld_34(objfile)); }

int _qe_af3_5(const char* objfile) { return outcome(_qe_ld_33(objfile)); }

int _qe_af3_12(const char* objfile, const char* object) {
  return outcome(_qe_ld_20(objfile, object, ""));
}

int _qe_af3_13(const char* objfile, const char* object, const char* type_text) {
  return outcome(_qe_ld_20(objfile, object, type_text));
}

int _qe_af3_16(const char* objfile, const char* object) {
  return outcome(_qe_ld_25(objfile, object));
}

int _qe_af3_14(const char* objfile, const char* object, const char* attribute) {
  return outcome(_qe_ld_21(objfile, object, attribute));
}

int _qe_af3_15(const char* objfile, const char* object, const char* attribute) {
  return outcome(_qe_ld_24(objfile, object, attribute));
}

int _qe_af3_6(const char* objfile, const char* object, char* out) {
  return outcome(_qe_ld_6(objfile, object, out, AF3_NAME_LIST_BYTES));
}

int _qe_af3_7(const char* objfile, const char* object, char* out) {
  clear(out);
  return outcome(_qe_ld_28(objfile, object, out));
}

int _qe_af3_8(const char* objfile, const char* object, char* out) {
  clear(out);
  return outcome(_qe_ld_29(objfile, object, out));
}

int _qe_af3_18(const char* objfile, const char* object, const char* attribute, const char* kind,
               const char* text, double number) {
  if (attribute == nullptr || attribute[0] == '\0') return OBJDB_AF3_NO_ATTRIBUTE_NAME;
  return outcome(_qe_ld_15(objfile, object, attribute, text, &number, kind));
}

int _qe_af3_32(const char* objfile, const char* object) { return _qe_ld_27(objfile, object); }

void _qe_af3_23(void) {}
