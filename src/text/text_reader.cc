// The reader's two steps: taking the next line from the work file (cut at newline and form feed,
// blanks trimmed, counted even when empty) and interpreting it as an object line, a type line,
// an attribute line or a line of a list value. One pass over the text; every line makes at most
// one record write, a list one write when its last line is read.
#include "text/text_reader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "objstore/obj_progress.h"
#include "objstore/obj_codes.h"
#include "objstore/obj_lookup.h"
#include "objstore/obj_object_ops.h"
#include "objstore/obj_record_format.h"
#include "objstore/obj_write.h"
#include "objstore/objfile_desc.h"
#include "qelista.h"
#include "text/text_comments.h"
#include "text/text_error_report.h"
#include "text/text_format.h"
#include "text/text_import.h"
#include "util32.h"

static_assert(TEXT_FIELDS_MAX == ATTR_TEXT_MAX, "name and value fill an attribute's text");

namespace {

bool is_blank(int c) { return c == ' ' || c == '\t'; }

// The work file is the reader's alone (one request at a time), so its characters are taken
// without the stream's lock.
//
// Reads the next line of the work file whole into content (TEXT_LINE_BYTES bytes), trimmed, and
// its first TEXT_LINE_SHOWN characters into request->line: 1 when a line was read (too_long set
// when its content does not fit, content then holding its first TEXT_LINE_MAX characters), 0
// when the text has ended. The whole line is consumed either way.
int next_line(obj_request* request, text_reader_state* state, char* content, bool* too_long) {
  *too_long = false;
  if (state->ended) return 0;
  int length = 0;
  int raw_count = 0;   // characters of the line before its end, of any kind
  bool cut = false;    // a form feed was met: the rest of the line is no content
  for (;;) {
    int c = getc_unlocked(request->text_file);
    if (c == EOF || c == TEXT_END_CHAR) {
      state->ended = 1;
      if (raw_count == 0) return 0;
      break;
    }
    if (c == '\n') break;
    if (c == '\r') {
      int after = getc_unlocked(request->text_file);
      if (after == '\n') break;  // a carriage return before a newline belongs to the line end
      if (after != EOF) std::ungetc(after, request->text_file);
    }
    ++raw_count;
    if (cut) continue;
    if (c == TEXT_FORM_FEED) {
      cut = true;
      continue;
    }
    if (length == 0 && is_blank(c)) continue;
    if (length < TEXT_LINE_MAX) {
      content[length++] = static_cast<char>(c);
    } else if (!is_blank(c)) {
      *too_long = true;  // blanks past the field end are trailing ones as long as none follows
    }
  }
  content[length] = '\0';
  text_remove_initial_and_trailing_blanks(content);
  const size_t shown = std::min(std::strlen(content), static_cast<size_t>(TEXT_LINE_SHOWN));
  std::memcpy(request->line, content, shown);
  request->line[shown] = '\0';
  ++request->line_number;
  return 1;
}

// Trims blanks at both ends of text in place and returns it.
char* trimmed(char* text) {
  text_remove_initial_and_trailing_blanks(text);
  return text;
}

// Appends a newline and element to the list collected in value_work: 0, or OBJ_R_TOO_LONG when
// the list would no longer fit its 6144 bytes.
int append_to_list(obj_request* request, const char* element) {
  const size_t used = std::strlen(request->value_work);
  const size_t more = std::strlen(element);
  if (used + 1 + more > static_cast<size_t>(OBJ_TEXT_BYTES - 1)) return OBJ_R_TOO_LONG;
  request->value_work[used] = '\n';
  std::memcpy(request->value_work + used + 1, element, more + 1);
  return OBJ_OK;
}

// One more attribute of the current object: its number, kept also as attr_count of the object
// work area (which reaches ".d01" when a type line rewrites the object).
uint16_t count_attribute(obj_request* request, text_reader_state* state) {
  ++state->attr_counter;
  const uint16_t attr_no = static_cast<uint16_t>(state->attr_counter);
  obj_record_set_attr_count(request->object_rec, attr_no);
  return attr_no;
}

// Whether the current object has an attribute of that name (letter case aside): 0 when it has
// none, OBJ_R_ATTRIBUTE_EXISTS when it has. From the names kept when they are all known, else
// from the file through the ".d04" key, which is built again first when it was dropped (its
// build's failure is the code then).
int attribute_absent(obj_request* request, text_reader_state* state, const char* name) {
  if (state->names != nullptr) {
    const text_name_answer known = text_names_find(state->names, name);
    if (known == TEXT_NAME_PRESENT) return OBJ_R_ATTRIBUTE_EXISTS;
    if (known == TEXT_NAME_ABSENT) return OBJ_OK;
  }
  if (state->owner_key_dropped) {
    const int rc = obj_build_owner_key(request);
    if (rc != OBJ_OK) return rc;
    state->owner_key_dropped = 0;
  }
  return obj_find_attribute(request, name) == OBJ_OK ? OBJ_R_ATTRIBUTE_EXISTS : OBJ_OK;
}

// Writes an attribute of the current object and keeps its name: obj_write_attribute's code.
int write_attribute(obj_request* request, text_reader_state* state, const char* name,
                    const char* value, char kind, double number) {
  const uint16_t attr_no = count_attribute(request, state);
  const int rc = obj_write_attribute(request, name, value, kind, number, attr_no);
  if (rc == OBJ_OK && state->names != nullptr) text_names_add(state->names, name);
  return rc;
}

// Writes the current object's record when it has not been written yet (see unwritten in
// text_reader.h), with the attribute count of its last type line: 0, or the code its write at
// that line would have given (OBJ_R_OBJECT_WRITE after a type line, else OBJ_R_OBJECT_CREATE).
int write_unwritten_object(obj_request* request, text_reader_state* state) {
  if (!state->unwritten) return OBJ_OK;
  state->unwritten = 0;
  uint8_t* rec = request->object_rec;
  const uint16_t count = obj_record_attr_count(rec);
  const bool typed = obj_record_type(rec)[0] != '\0';
  obj_record_set_attr_count(rec, state->unwritten_attr_count);
  const int rc = obj_write_object(request);
  obj_record_set_attr_count(rec, count);
  if (rc == 0) return OBJ_OK;
  return typed ? OBJ_R_OBJECT_WRITE : OBJ_R_OBJECT_CREATE;
}

// A type line (or the end of a type list): the elements are appended to the current object's
// type text. A written object is rewritten (obj_rewrite_object); one not yet written takes the
// text in object_rec, checked as the rewrite checks it, and the object file counts as rewritten
// as after the rewrite.
// After the first one the ".d04" key is dropped (obj_drop_owner_key).
int append_type(obj_request* request, text_reader_state* state, const char* text) {
  if (!state->unwritten) {
    const int rc = obj_rewrite_object(request, OBJ_REWRITE_APPEND, text);
    if (rc != OBJ_OK) return rc;
  } else {
    if (!obj_type_text_fits(text) ||
        !list_append_n(obj_record_type(request->object_rec), text, OBJ_RECORD_TYPE_BYTES))
      return OBJ_R_TOO_LONG;
    state->unwritten_attr_count = obj_record_attr_count(request->object_rec);
    request->objfile->change_state = OBJFILE_REWRITTEN;
  }
  if (state->defer_objects && !state->owner_key_dropped)
    state->owner_key_dropped = obj_drop_owner_key(request);
  return OBJ_OK;
}

// An object line: the object name becomes a new object with an empty type text, created as
// op 1 creates it, and the current object. In an import into a new object file its record is
// only formed here and written later (write_unwritten_object).
int start_object(obj_request* request, text_reader_state* state, const char* name) {
  const int written = write_unwritten_object(request, state);
  if (written != OBJ_OK) return written;
  request->in_list_value = 0;
  state->attr_counter = 0;
  state->has_object = 0;
  if (state->names != nullptr) text_names_clear(state->names);
  obj_record_set_attr_count(request->object_rec, 0);
  if (std::strlen(name) > static_cast<size_t>(OBJ_NAME_MAX)) return OBJ_R_TOO_LONG;
  std::memcpy(request->object_name, name, std::strlen(name) + 1);
  request->attribute_name[0] = '\0';
  if (!state->defer_objects) {
    const int rc = obj_op_create_object(request);
    if (rc == OBJ_OK) state->has_object = 1;
    return rc;
  }
  const int rc = obj_form_new_object(request);
  if (rc != OBJ_OK) return rc;
  state->has_object = 1;
  state->unwritten = 1;
  state->unwritten_attr_count = 0;
  return OBJ_OK;
}

// The list collected in value_work is complete: it becomes further type elements or a list
// attribute.
int write_list(obj_request* request, text_reader_state* state) {
  request->in_list_value = 0;
  if (std::strcmp(request->name_work, TEXT_KEY_TYPE) == 0)
    return append_type(request, state, request->value_work);
  return write_attribute(request, state, request->name_work, request->value_work, OBJ_KIND_LIST,
                         0.0);
}

// A single-line attribute: a number when the value reads as one, else a text.
int write_single(obj_request* request, text_reader_state* state, const char* name,
                 const char* value) {
  const int absent = attribute_absent(request, state, name);
  if (absent != OBJ_OK) return absent;
  double number = 0.0;
  if (value[0] != '\0' && convert_todouble(value, &number) == UTIL32_OK)
    return write_attribute(request, state, name, "", OBJ_KIND_NUMBER, number);
  return write_attribute(request, state, name, value, OBJ_KIND_TEXT, 0.0);
}

}  // namespace

int obj_parse_line(obj_request* request, text_reader_state* state, char* line) {
  char* key = line;
  char* value;
  char* colon = std::strchr(line, ':');
  if (line[0] == ':') {
    line[0] = '\0';
    value = line;  // empty key and empty value; the rest of the line is ignored
  } else if (colon != nullptr) {
    *colon = '\0';
    key = trimmed(line);
    value = trimmed(colon + 1);
  } else if (request->in_list_value) {
    value = line;
    key = line + std::strlen(line);  // no key: the whole line is the value
  } else {
    return OBJ_R_TEXT_NO_COLON;
  }
  // A key too long for this copy is no keyword.
  char lower[OBJ_LINE_BYTES];
  if (text_to_lower_copy(key, lower, sizeof lower) != UTIL32_OK) lower[0] = '\0';

  char one_blank[] = " ";
  bool continues = false;
  const size_t value_length = std::strlen(value);
  if (std::strcmp(value, ",") == 0) {
    value = one_blank;  // the element of one blank, as the export writes it
    continues = true;
  } else if (value_length > 1 && value[value_length - 1] == ',') {
    value[value_length - 1] = '\0';
    value = trimmed(value);
    continues = true;
  }
  // Name and value must fit the text of an attribute record; a line longer than that is refused
  // as a whole, like a line longer than the reader's buffer.
  if (std::strlen(key) + std::strlen(value) > static_cast<size_t>(TEXT_FIELDS_MAX))
    return OBJ_R_TEXT_NO_COLON;

  const bool has_key = key[0] != '\0';
  if (has_key && request->in_list_value) return OBJ_R_TEXT_NAME_IN_LIST;
  if (!has_key && !request->in_list_value) return OBJ_R_TEXT_NO_NAME;
  // Attribute and type lines before the first object line have no object to write to.
  const bool is_object = std::strcmp(lower, TEXT_KEY_OBJECT) == 0;
  if (!request->in_list_value && !state->has_object && !(is_object && !continues))
    return OBJ_R_TEXT_NO_NAME;

  if (continues) {
    if (request->in_list_value) return append_to_list(request, value);
    std::memcpy(request->value_work, value, std::strlen(value) + 1);
    const bool is_type = std::strcmp(lower, TEXT_KEY_TYPE) == 0;
    const char* name = is_type ? TEXT_KEY_TYPE : key;
    std::memcpy(request->name_work, name, std::strlen(name) + 1);
    if (!is_type) {
      const int absent = attribute_absent(request, state, key);
      if (absent != OBJ_OK) return absent;
    }
    request->in_list_value = 1;
    return OBJ_OK;
  }
  if (request->in_list_value) {
    const int rc = append_to_list(request, value);
    if (rc != OBJ_OK) return rc;
    return write_list(request, state);
  }
  if (is_object) {
    if (value[0] == '\0') return OBJ_R_TEXT_NO_OBJECT_NAME;
    return start_object(request, state, value);
  }
  if (std::strcmp(lower, TEXT_KEY_TYPE) == 0) return append_type(request, state, value);
  return write_single(request, state, key, value);
}

int obj_read_text(obj_request* request, bool new_file) {
  int32_t handle = 0;
  char* content = static_cast<char*>(qe_falloc(TEXT_LINE_BYTES, &handle));
  if (content == nullptr) {
    // As when the import's own work areas cannot be had: 26, the report closed unwritten.
    if (request->error_file != nullptr) std::fclose(request->error_file);
    request->error_file = nullptr;
    request->read_error = OBJ_R_TEXT_OPEN;
    return OBJ_R_TEXT_OPEN;
  }
  text_attribute_names names;
  text_names_init(&names);
  const int defer = new_file && obj_import_holds_records(request) ? 1 : 0;
  text_reader_state state = {0, 0, 0, new_file ? &names : nullptr, defer, 0, 0, 0};
  bool too_long = false;
  int rc = OBJ_OK;
  // The work file's size, for the progress report by bytes read.
  const long start = std::ftell(request->text_file);
  std::fseek(request->text_file, 0, SEEK_END);
  const int64_t total = std::ftell(request->text_file);
  std::fseek(request->text_file, start, SEEK_SET);
  int64_t lines = 0;
  while (next_line(request, &state, content, &too_long)) {
    if ((++lines & 255) == 0) {
      // What was read so far reaches the files before the report (held records of a new file).
      // The current object's record goes first: the files never hold attributes without
      // their object.
      if (new_file && ((rc = write_unwritten_object(request, &state)) != OBJ_OK ||
                       (rc = obj_write_held_records(request)) != OBJ_OK))
        break;
      obj_progress_report("import", std::ftell(request->text_file), total);
    }
    if (too_long) {
      rc = OBJ_R_TEXT_NO_COLON;
    } else if (content[0] == '\0') {
      continue;  // an empty line is counted and skipped
    } else {
      rc = obj_parse_line(request, &state, content);
    }
    if (rc != OBJ_OK) break;
  }
  // A comment left open took the rest of the text: the import stops at the line it opened on.
  if (rc == OBJ_OK && state.ended &&
      obj_open_comment_note(request->text_file, &request->line_number, request->line,
                            OBJ_LINE_BYTES))
    rc = OBJ_R_TEXT_COMMENT_OPEN;
  // The current object is written whether the reading ended well or stopped at a bad line,
  // as its record would have been at its own lines.
  const int written = write_unwritten_object(request, &state);
  if (rc == OBJ_OK) rc = written;
  qe_ffree(handle);
  text_names_free(&names);
  if (rc == OBJ_OK) obj_progress_report("import", total, total);
  request->read_error = rc;
  return obj_finish_import(request);
}
