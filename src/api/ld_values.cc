// The value reads of the `_qe_ld_` family that reach into parent object files: one value try in
// one object file by wanted kind (`_qe_ld_44`), the value search over parents with type
// inheritance carried into the parents (`_qe_ld_45` and its forms `_qe_ld_8` to `_qe_ld_11`),
// the value read into the request over parents (`_qe_ld_42`) and the mode word (`_qe_ld_48`).
//
// With type inheritance a parent is asked for the attribute of the object and then of every
// name that the type closures read in the object files searched before it have added to the
// candidates. A candidate list that would not fit its 6144 bytes ends the search with result
// OBJ_R_TOO_LONG rather than going on with part of it.
#include <cstring>

#include "api/ld_args.h"
#include "api/ld_parents.h"
#include "frame/obj_dispatch.h"
#include "frame/obj_request_block.h"
#include "frame/objfile_table.h"
#include "objdb/objdb.h"
#include "objstore/obj_codes.h"
#include "qelista.h"

namespace {

constexpr char INHERIT_WORD[] = "inherit";

// Object names to try in each parent when type inheritance is on.
char type_candidates[OBJ_TEXT_BYTES];
// The type names gathered in one widening step, and the closure of one candidate.
char type_gathered[OBJ_TEXT_BYTES];
char type_closure[OBJ_TEXT_BYTES];

bool is_text_kind(char kind) { return kind == OBJ_KIND_TEXT || kind == OBJ_KIND_LIST; }

// True when word equals "inherit" without regard to the case of ASCII letters.
bool is_inherit_word(const char* word) {
  if (word == nullptr) return false;
  for (size_t i = 0;; ++i) {
    char c = word[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != INHERIT_WORD[i]) return false;
    if (c == '\0') return true;
  }
}

// The outs of one value read; any of them may be null.
struct value_outs {
  char* text;
  char* kind;
  double* number;
};

void clear_outs(const value_outs& outs) {
  if (outs.text != nullptr) outs.text[0] = '\0';
  if (outs.number != nullptr) *outs.number = 0.0;
}

// Copies out what the wanted kind takes from a read with result 0 and says whether the value
// read is of that kind. A wanted kind outside 0-2 takes anything.
int take_wanted(const obj_request* request, const value_outs& outs, int wanted) {
  const bool is_text = is_text_kind(request->value_type);
  const bool copy_text = wanted != OBJDB_WANT_NUMBER;
  const bool copy_number = wanted != OBJDB_WANT_TEXT;
  if (copy_text) ld_copy_out(outs.text, request->value, sizeof request->value);
  if (copy_number && outs.number != nullptr) *outs.number = request->number_value;
  switch (wanted) {
    case OBJDB_WANT_NUMBER:
      return is_text ? 0 : 1;
    case OBJDB_WANT_TEXT:
      return is_text && request->value[0] != '\0' ? 1 : 0;
    case OBJDB_WANT_TEXT_OR_NUMBER:
      return !is_text || request->value[0] != '\0' ? 1 : 0;
    default:
      if (outs.kind != nullptr) {
        outs.kind[0] = request->value_type;
        outs.kind[1] = '\0';
      }
      return 1;
  }
}

int try_value(const char* objfile, const char* object, const char* attribute,
              const value_outs& outs, int wanted) {
  return _qe_ld_44(objfile, object, attribute, outs.text, outs.kind, outs.number, wanted);
}

// Adds to type_candidates the type closures, read in found_objfile, of every candidate: false
// with result OBJ_R_TOO_LONG when the gathered names do not fit.
bool widen_candidates(obj_request* request) {
  char walk[OBJ_TEXT_BYTES];
  char candidate[OBJ_TEXT_BYTES];
  std::memcpy(walk, type_candidates, std::strlen(type_candidates) + 1);
  type_gathered[0] = '\0';
  bool fits = true;
  while (fits && list_pop_first_n(walk, candidate, sizeof candidate) == QELISTA_DONE) {
    // A name the object file does not know (or one without types) contributes nothing.
    if (!_qe_ld_7(found_objfile, candidate, type_closure)) continue;
    fits = list_append_without_duplicates_n(type_gathered, type_closure, sizeof type_gathered) ==
           QELISTA_DONE;
  }
  fits = fits && list_append_without_duplicates_n(type_candidates, type_gathered,
                                                  sizeof type_candidates) == QELISTA_DONE;
  request->op = OBJ_OP_READ_VALUE;
  if (!fits) request->result = OBJ_R_TOO_LONG;
  return fits;
}

// Tries every candidate in found_objfile, in order: 1 at the first success.
int try_candidates(const char* attribute, const value_outs& outs, int wanted) {
  char walk[OBJ_TEXT_BYTES];
  char candidate[OBJ_TEXT_BYTES];
  std::memcpy(walk, type_candidates, std::strlen(type_candidates) + 1);
  while (list_pop_first_n(walk, candidate, sizeof candidate) == QELISTA_DONE) {
    if (try_value(found_objfile, candidate, attribute, outs, wanted)) return 1;
  }
  return 0;
}

// The value search over parents of `_qe_ld_45`.
int search_value(const char* objfile, const char* object, const char* attribute,
                 const value_outs& outs, const char* mode, int wanted) {
  clear_outs(outs);
  obj_request* request = ld_search_begin(objfile);
  if (request == nullptr) return 0;
  // The names are kept apart: they may be request fields, which the closure reads overwrite.
  char object_kept[OBJ_NAME_BYTES];
  char attribute_kept[OBJ_TEXT_BYTES];
  if (!ld_set_text(object_kept, sizeof object_kept,
                   object != nullptr ? object : request->object_name) ||
      !ld_set_text(attribute_kept, sizeof attribute_kept,
                   attribute != nullptr ? attribute : request->attribute_name)) {
    request->result = OBJ_R_TOO_LONG;
    return 0;
  }
  request->op = OBJ_OP_READ_VALUE;
  _qe_ld_48(mode);
  const bool inherit = request->inherit_mode == OBJ_INHERIT;
  if (try_value(found_objfile, object_kept, attribute_kept, outs, wanted)) return 1;
  if (!ld_parents_start(found_objfile)) return 0;
  std::memcpy(type_candidates, object_kept, std::strlen(object_kept) + 1);
  while (ld_parents_left()) {
    if (inherit && !widen_candidates(request)) return 0;
    if (!ld_parents_next()) return 0;
    if (inherit) {
      if (try_candidates(attribute_kept, outs, wanted)) return 1;
    } else if (try_value(found_objfile, object_kept, attribute_kept, outs, wanted)) {
      return 1;
    }
  }
  return 0;
}

// One try of `_qe_ld_42` in found_objfile: op 8 with the value fields cleared.
int read_into_request(obj_request* request, const char* object, const char* attribute) {
  ld_set_names(request, object, attribute);
  request->number_value = 0.0;
  request->value[0] = '\0';
  return ld_run(request, found_objfile, OBJ_OP_READ_VALUE);
}

bool holds_value(const obj_request* request) {
  return !is_text_kind(request->value_type) || request->value[0] != '\0';
}

}  // namespace

int _qe_ld_48(const char* mode) {
  const bool inherit = is_inherit_word(mode);
  obj_request* request = obj_request_block();
  if (request != nullptr) request->inherit_mode = inherit ? OBJ_INHERIT : OBJ_NO_INHERIT;
  return inherit ? 0 : 1;
}

int _qe_ld_44(const char* objfile, const char* object, const char* attribute, char* text_out,
              char* kind_out, double* number_out, int wanted) {
  const value_outs outs = {text_out, kind_out, number_out};
  clear_outs(outs);
  obj_request* request = obj_request_block();
  if (request == nullptr || !ld_set_names(request, object, attribute)) return 0;
  request->value_type = '\0';
  request->number_value = 0.0;
  request->value[0] = '\0';
  if (!obj_call(objfile)) return 0;
  return take_wanted(request, outs, wanted);
}

int _qe_ld_45(const char* objfile, const char* object, const char* attribute, char* text_out,
              char* kind_out, double* number_out, const char* mode, int wanted) {
  return search_value(objfile, object, attribute, {text_out, kind_out, number_out}, mode, wanted);
}

int _qe_ld_8(const char* objfile, const char* object, const char* attribute, char* text_out,
             char* kind_out, double* number_out, const char* mode) {
  return _qe_ld_45(objfile, object, attribute, text_out, kind_out, number_out, mode,
                   OBJDB_WANT_ANY);
}

int _qe_ld_9(const char* objfile, const char* object, const char* attribute, double* number_out,
             const char* mode) {
  char text[OBJ_TEXT_BYTES];
  char kind[2];
  return _qe_ld_45(objfile, object, attribute, text, kind, number_out, mode, OBJDB_WANT_NUMBER);
}

int _qe_ld_10(const char* objfile, const char* object, const char* attribute, char* text_out,
              const char* mode) {
  char kind[2];
  double number = 0.0;
  return _qe_ld_45(objfile, object, attribute, text_out, kind, &number, mode, OBJDB_WANT_TEXT);
}

int _qe_ld_11(const char* objfile, const char* object, const char* attribute, char* text_out,
              double* number_out, const char* mode) {
  char kind[2];
  return _qe_ld_45(objfile, object, attribute, text_out, kind, number_out, mode,
                   OBJDB_WANT_TEXT_OR_NUMBER);
}

int _qe_ld_42(const char* objfile, const char* object, const char* attribute) {
  obj_request* request = ld_search_begin(objfile);
  if (request == nullptr || !ld_set_names(request, object, attribute)) return 0;
  // The object file's own answer decides when it has the attribute, even as an empty text.
  if (read_into_request(request, object, attribute)) return holds_value(request) ? 1 : 0;
  if (!ld_parents_start(found_objfile)) return 0;
  while (ld_parents_next()) {
    if (read_into_request(request, object, attribute) && holds_value(request)) return 1;
  }
  return 0;
}
